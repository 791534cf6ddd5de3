// A variable name against a Calculator block's lists: its class (read, write,
// scale, vector length, unlisted, undefined) and the list tests behind it.
// The lists are passed in, so that any block's lists can be used, not only
// the attached one's.
//
// Absent lists: a null varTypes list defines no variable (VC_UNDEFINED, no
// vector), and a null read, write or scale list contains no name; so without
// a block nothing is marked as a variable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/input_reads.h"
#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "platform/sim_node.h"

namespace vx {

// The class of a name. Any other negative value is the failure code with which
// the simulator answered the lookup in "FVN_VARTYPE", passed on as the class.
enum VarClass : std::int32_t {
    VC_READ = 0,
    VC_WRITE = 1,
    VC_SCALE = 2,
    VC_VECLENGTH = 3,
    VC_UNLISTED = -1,
    VC_UNDEFINED = -2,
};

// First that holds: a failing lookup in varTypes gives its code; a name that
// is not in varTypes is VC_VECLENGTH when it is a vector's length name, else
// VC_UNDEFINED; then "SCALE" wins over "READ_VAR", which wins over "WRITE_VAR";
// a defined name in none of them is VC_UNLISTED.
VarClass ClassifyVarName(const std::string& name, ISimNodeList* varTypes, ISimNodeList* readVars,
                         ISimNodeList* writeVars, ISimNodeList* scaleVars);

// The values of a list's children ("READ_VAR", "WRITE_VAR"), read in list
// order only as far as the lookups of one command need them, and each once:
// a command that classifies many names walks each list at most once, and a
// single lookup stops at the first match, as ListHasValue does. The list
// itself is had when the first name reaches it.
class ListValueWalk {
public:
    // road: the one the block's elements are fetched on.
    explicit ListValueWalk(ListSource list, sim::Road road = nullptr) noexcept
        : m_list(std::move(list)), m_road(std::move(road)) {}

    // Whether a child's value (text) equals name ignoring case; a child that
    // cannot be had, or whose value cannot be read, names nothing.
    bool Contains(const std::string& name);

private:
    ListSource m_list;
    sim::Road m_road;
    std::optional<long> m_count;
    long m_next = 0;
    std::vector<std::string> m_values;
};

// The labels of a list ("SCALE"), searched with FindLabel name by name, or
// all read at once (the child count and every label) once that promises
// fewer calls than the searches still to come. The choice is made from what
// has been asked: never on the first name (a command may stop after it),
// and only when the caller expects that many more names to ask. A read label
// answers for the names it matches exactly and for those that no label
// matches even ignoring letter case; a name that differs from a label in
// letter case only is left to the simulator's search.
class LabelLookup {
public:
    explicit LabelLookup(ListSource list) noexcept : m_list(std::move(list)) {}

    // testsToCome: how many names the caller expects to ask, this one
    // included (1 for a single lookup).
    bool Contains(const std::string& name, double testsToCome = 1);

private:
    void ReadLabels(ISimNodeList* list);

    ListSource m_list;
    std::optional<std::vector<std::string>> m_labels;
    std::optional<long> m_count;
    bool m_searchOnly = false;  // the count or a label could not be read
    long m_searches = 0;
    std::map<std::string, bool> m_found;
};

// Classifies names against one block's lists as ClassifyVarName does, for the
// length of one command: each "FVN_VARTYPE" element is fetched and read once,
// "READ_VAR" and "WRITE_VAR" are walked at most once, "SCALE" is searched
// once per name or read once. A list is fetched, when it comes from a
// source that fetches, only when the first name reaches it. Never kept
// across commands, since the simulator may change the block between them.
class VarClassifier {
public:
    // road: the one the block's elements are fetched on; without one the
    // classifier takes a road of its own.
    VarClassifier(ListSource varTypes, ListSource readVars, ListSource writeVars, ListSource scaleVars,
                  sim::Road road = nullptr)
        : m_varTypes(std::move(varTypes), road ? road : sim::NewRoad()),
          m_readVars(std::move(readVars), m_varTypes.Road()), m_writeVars(std::move(writeVars), m_varTypes.Road()),
          m_scaleVars(std::move(scaleVars)) {}

    VarClass Classify(const std::string& name);
    bool IsVectorVar(const std::string& name);
    bool IsVectorLengthName(const std::string& name);
    // The command will classify about this many names in all.
    void ExpectNames(long names) noexcept { m_expected = names; }

    // The "FVN_VARTYPE" elements as read so far, for descriptions to share.
    ElementReads& VarTypes() noexcept { return m_varTypes; }

private:
    // Notes whether the name just classified is one of the block's (defined,
    // or a vector's length name).
    void Note(bool variable);
    // The "SCALE" tests to expect: this one, and the names still to come in
    // the share of the block's names among the last ones classified.
    double ScaleTestsToCome() const;

    ElementReads m_varTypes;
    ListValueWalk m_readVars;
    ListValueWalk m_writeVars;
    LabelLookup m_scaleVars;
    long m_expected = 0;
    long m_classified = 0;
    std::vector<bool> m_recent;  // the last names classified: the block's or not
};

// What one command reads of a block to classify, mark and describe names:
// the classification's reads and the descriptions' reads of the inputs, which
// share the "FVN_VARTYPE" elements (typeNode: the "FVN_VARTYPE" node itself,
// when the caller holds it) and the road the block's elements are fetched on.
class BlockReads {
public:
    BlockReads(ListSource inputs, ListSource varTypes, ListSource readVars, ListSource writeVars,
               ListSource scaleVars, ISimNode* typeNode = nullptr, sim::Road road = nullptr)
        : m_names(std::move(varTypes), std::move(readVars), std::move(writeVars), std::move(scaleVars),
                  std::move(road)),
          m_inputs(std::move(inputs), m_names.VarTypes().Road()) {
        m_inputs.Share(m_names.VarTypes(), typeNode);
    }
    BlockReads(const BlockReads&) = delete;
    BlockReads& operator=(const BlockReads&) = delete;

    VarClassifier& Names() noexcept { return m_names; }
    InputReads& Inputs() noexcept { return m_inputs; }

private:
    VarClassifier m_names;
    InputReads m_inputs;
};

// Whether the variable's type keyword marks a vector ("-VEC" in any case).
bool IsVectorVar(const std::string& name, ISimNodeList* varTypes);
// "L" or "l" followed by the name of a vector variable.
bool IsVectorLengthName(const std::string& name, ISimNodeList* varTypes);

// Whether a child's value (text) equals name ignoring case.
bool ListHasValue(const std::string& name, ISimNodeList* list);
// Whether a child is labelled name, as the simulator compares labels.
bool ListHasLabel(const std::string& name, ISimNodeList* list);

}  // namespace vx
