#include "variables/var_names.h"

#include <algorithm>

#include "catalogue/var_types.h"
#include "platform/ansi_text.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/sim_node.h"

namespace vx {

// ---- the free forms: one lookup each -------------------------------------------------

VarClass ClassifyVarName(const std::string& name, ISimNodeList* varTypes, ISimNodeList* readVars,
                         ISimNodeList* writeVars, ISimNodeList* scaleVars) {
    return VarClassifier(varTypes, readVars, writeVars, scaleVars).Classify(name);
}

bool IsVectorVar(const std::string& name, ISimNodeList* varTypes) {
    return VarClassifier(varTypes, nullptr, nullptr, nullptr).IsVectorVar(name);
}

bool IsVectorLengthName(const std::string& name, ISimNodeList* varTypes) {
    return VarClassifier(varTypes, nullptr, nullptr, nullptr).IsVectorLengthName(name);
}

bool ListHasValue(const std::string& name, ISimNodeList* list) { return ListValueWalk(list).Contains(name); }

bool ListHasLabel(const std::string& name, ISimNodeList* list) { return LabelLookup(list).Contains(name); }

// ---- ListValueWalk -------------------------------------------------------------------

bool ListValueWalk::Contains(const std::string& name) {
    for (const std::string& value : m_values)
        if (AnsiEqualIgnoringCase(value, name)) return true;
    if (!m_count) m_count = sim::Count(m_list.Get()).value_or(0);
    while (m_next < *m_count) {
        sim::ListElement child = sim::FetchAt(m_list.Get(), m_next++, m_road);
        if (!child) continue;
        std::optional<std::string> value = child.ValueText();
        if (!value) continue;
        m_values.push_back(std::move(*value));
        if (AnsiEqualIgnoringCase(m_values.back(), name)) return true;
    }
    return false;
}

// ---- LabelLookup ---------------------------------------------------------------------

void LabelLookup::ReadLabels(ISimNodeList* list) {
    std::vector<std::string> labels;
    for (long position = 0; position < *m_count; ++position) {
        Variant empty;
        Bstr label;
        if (FAILED(list->GetLabel(0, position, empty.Raw(), label.Put()))) {
            m_searchOnly = true;
            return;
        }
        labels.push_back(label.Ansi());
    }
    m_labels = std::move(labels);
}

bool LabelLookup::Contains(const std::string& name, double testsToCome) {
    ISimNodeList* list = m_list.Get();
    if (!list) return false;
    if (m_labels) {
        // Any search finds an exact label, and none finds a name that no
        // label matches even ignoring case. Between the two it is the
        // simulator's own comparison that decides, so it is asked.
        if (std::find(m_labels->begin(), m_labels->end(), name) != m_labels->end()) return true;
        const bool nearMiss = std::any_of(m_labels->begin(), m_labels->end(), [&](const std::string& label) {
            return AnsiEqualIgnoringCase(label, name);
        });
        if (!nearMiss) return false;
    }
    auto it = m_found.find(name);
    if (it != m_found.end()) return it->second;

    // Reading the labels costs the count and a call per label; it pays when
    // more searches than labels are still to come. The first name is always
    // searched: the command may ask no other.
    if (!m_labels && !m_searchOnly && m_searches > 0 && testsToCome >= 2) {
        if (!m_count) {
            m_count = sim::Count(list);
            if (!m_count) m_searchOnly = true;
        }
        if (m_count && testsToCome > static_cast<double>(*m_count)) {
            ReadLabels(list);
            if (m_labels) return Contains(name, testsToCome);
        }
    }

    Bstr label = Bstr::FromAnsi(name);
    long position = -1;
    // A failing search counts as absent.
    const bool found = SUCCEEDED(list->FindLabel(label.Get(), 0, &position)) && position != -1;
    ++m_searches;
    m_found.emplace(name, found);
    return found;
}

// ---- VarClassifier -------------------------------------------------------------------

namespace {

// How many of the last names classified tell what is to come.
constexpr size_t kRecentNames = 16;

}  // namespace

void VarClassifier::Note(bool variable) {
    ++m_classified;
    if (m_recent.size() == kRecentNames) m_recent.erase(m_recent.begin());
    m_recent.push_back(variable);
}

double VarClassifier::ScaleTestsToCome() const {
    const long still = std::max(0L, m_expected - m_classified);
    if (still == 0 || m_recent.empty()) return 1;
    const auto variables = std::count(m_recent.begin(), m_recent.end(), true);
    return 1 + static_cast<double>(still) * static_cast<double>(variables) / static_cast<double>(m_recent.size());
}

VarClass VarClassifier::Classify(const std::string& name) {
    if (!m_varTypes.List()) {
        Note(false);
        return VC_UNDEFINED;
    }
    const ElementReads::Element& definition = m_varTypes.Get(name);
    if (FAILED(definition.hr)) {
        Note(false);
        return static_cast<VarClass>(definition.hr);
    }
    if (!definition.node) {
        const bool length = IsVectorLengthName(name);
        Note(length);
        return length ? VC_VECLENGTH : VC_UNDEFINED;
    }
    Note(true);
    if (m_scaleVars.Contains(name, ScaleTestsToCome())) return VC_SCALE;
    if (m_readVars.Contains(name)) return VC_READ;
    if (m_writeVars.Contains(name)) return VC_WRITE;
    return VC_UNLISTED;
}

bool VarClassifier::IsVectorVar(const std::string& name) {
    if (!m_varTypes.Get(name).node) return false;
    return IsVectorTypeKeyword(m_varTypes.ValueText(name).value_or(std::string()));
}

bool VarClassifier::IsVectorLengthName(const std::string& name) {
    if (name.size() < 2 || (name[0] != 'L' && name[0] != 'l')) return false;
    return IsVectorVar(name.substr(1));
}

}  // namespace vx
