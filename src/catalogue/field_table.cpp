#include "catalogue/field_table.h"

namespace vx {

// Constant-initialised, so it is complete before any code of the module runs.
constexpr std::array<FieldDesc, kFieldCount> g_FieldDescs = {{
    {"Block=", "FVN_BLOCK", false, false},
    {"Stream=", "FVN_STREAM", false, false},
    {"Substream=", "FVN_SUBS", false, false},
    {"Component=", "FVN_COMPONEN", false, false},
    {"Parameter no.=", "FVN_PARAMNO", false, false},
    {"Attribute=", "FVN_ATTRIB", false, false},
    {"Variable=", "FVN_VARIABLE", false, false},
    {"Sentence=", "FVN_SENTENCE", false, false},
    {"ID1=", "FVN_ID1", false, false},
    {"ID2=", "FVN_ID2", false, false},
    {"ID3=", "FVN_ID3", false, false},
    {"Element=", "FVN_ELEM", false, false},
    {"Prop-Set=", "FVN_PROPSET", false, false},
    {"Physical type=", "FVN_PHYS_QTY", true, true},
    {"Units=", "FVN_UOM", false, false},
    {"Initial value=", "FVN_INIT_VAL", false, false},
}};

}  // namespace vx
