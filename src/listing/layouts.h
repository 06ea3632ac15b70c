// The field readers of the listing layouts. Each one is handed an entry whose
// line copy is already in place and reads the line's fields into it.
#pragma once

#include "listing/line_text.h"
#include "listing/list_entry.h"

namespace qnf {

enum class LineVerdict {
    kAccepted,
    kRejected,
    kKeptForJoining,  // VMS: a long name alone on its line; its fields follow
};

struct FieldInput {
    LISTENTRY& entry;
    LineCursor& cursor;
    int serverType;
    DWORD format;
    char* spare;  // room after the line copy for texts a layout builds, or null
};

LineVerdict ReadUnixFields(FieldInput& in);
LineVerdict ReadMsdosFields(FieldInput& in);
LineVerdict ReadVmsFields(FieldInput& in);
LineVerdict ReadSterlingFields(FieldInput& in);
LineVerdict ReadFactsFields(FieldInput& in);

// Bytes of spare room the Sterling reader needs after a line of this length.
std::size_t SterlingSpareBytes(std::size_t lineLength);

}  // namespace qnf
