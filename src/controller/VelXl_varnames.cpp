// The controller's side of variable names: classification against the
// attached block's lists, the combo box's item list, and the current name.
#include "controller/VelXl.h"

#include <map>
#include <optional>

#include "platform/ansi_text.h"
#include "platform/sim_node.h"

namespace vx {

VarClass CVelXl::ClassifyVarName(const std::string& name) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    return ReadsOf(block.get()).Names().Classify(name);
}

bool CVelXl::IsVectorLengthName(const std::string& name) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    return block && block->Reads().Names().IsVectorLengthName(name);
}

void CVelXl::BuildVarNameList() {
    // The block in hand for the whole list, which is in place only when it is
    // complete: every element is a call that lets others in.
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    // Without a block the combo box keeps the items of the last one.
    if (!block || !block->m_pVarTypeList) return;
    ISimNodeList* list = block->m_pVarTypeList.Get();
    std::vector<std::string> names;

    // A name is a vector's when the element that the simulator's own lookup
    // by that name answers is one: the first element of that name. The walk
    // has every element's name, so that element is known without asking,
    // unless an earlier element has the name in other letter case: then the
    // simulator's comparison decides which of them it finds, and it is
    // asked. An element that cannot be read leaves the names after it to the
    // simulator's lookup too.
    struct Spelling {
        sim::ListElement first;  // its first element, held for the walk
        std::optional<bool> vector;
    };
    std::map<std::string, Spelling> spellings;              // by the exact name
    std::map<std::string, std::string> firstInAnyCase;     // by the name in upper case: its first spelling
    bool complete = true;
    auto vectorOf = [](const sim::ListElement& element) {
        return IsVectorTypeKeyword(element.ValueText().value_or(std::string()));
    };
    const long count = sim::Count(list).value_or(0);
    for (long i = 0; i < count; ++i) {
        sim::ListElement child = sim::FetchAt(list, i, block->Road());
        std::optional<std::string> name = child ? child.Name() : std::nullopt;
        if (!name) {
            complete = false;
            continue;
        }
        names.push_back(*name);
        // An element without a name has no length name: "L" alone is none.
        if (name->empty()) continue;

        auto [spelling, fresh] = spellings.try_emplace(*name);
        if (fresh) spelling->second.first = std::move(child);
        const std::string& earliest = firstInAnyCase.try_emplace(AnsiUpper(*name), *name).first->second;
        Spelling& entry = spelling->second;
        if (!entry.vector) {
            if (complete && earliest == *name) {
                entry.vector = vectorOf(entry.first);
            } else {
                const sim::ListElement found = sim::FetchByName(list, *name, block->Road());
                const Spelling& other = spellings[earliest];
                if (!found)
                    entry.vector = false;
                else if (other.vector && SameObject(found.Object(), other.first.Object()))
                    entry.vector = other.vector;
                else
                    entry.vector = vectorOf(SameObject(found.Object(), entry.first.Object()) ? entry.first : found);
            }
        }
        if (*entry.vector) names.push_back("L" + *name);
    }
    m_arrVarNames = std::move(names);
}

void CVelXl::SelectCurrentVar(const std::string& name) {
    m_strCellVarName = name;
    SetComboText(name);
}

void CVelXl::SetComboText(const std::string& name) {
    ++m_nNamesShown;
    m_strComboText = name;
    InvalidateRibbon();
}

}  // namespace vx
