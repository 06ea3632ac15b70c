/*
 * Keeps one last error per thread in a thread-local slot owned by the library state, and turns
 * error numbers into text. The exported functions wrap the internal pair directly. Both text
 * functions find their string with the same binary search and differ in how they copy it out, so a
 * change to the lookup affects the narrow and wide callers alike.
 */
#include "frame/errors.h"

#include <cstring>

#include "frame/library.h"
#include "frame/string_table.h"
#include "frame/wide.h"
#include "platform/kernel.h"

namespace qnf {

void SetLastError(DWORD error) {
    int slot = Library().errorSlot;
    // Detach resets the slot to kNoSlot; from then on an error is dropped and GetLastError reads
    // 0.
    if (slot != platform::kNoSlot) platform::TlsSetValue(slot, error);
}

DWORD GetLastError() {
    int slot = Library().errorSlot;
    if (slot == platform::kNoSlot) return 0;
    return static_cast<DWORD>(platform::TlsGetValue(slot));
}

const char* LoadStringText(std::uint32_t number) {
    // The table is small and sorted by number.
    std::size_t low = 0, high = kStringTableSize;
    // Searches the half-open range [low, high), so high moves to mid itself while low must step
    // past it, or the loop would not end.
    while (low < high) {
        std::size_t mid = (low + high) / 2;
        if (kStringTable[mid].number == number) return kStringTable[mid].text;
        if (kStringTable[mid].number < number)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

namespace {

// Error texts start above this number; anything below has none.
constexpr DWORD kFirstErrorText = 25700;

}  // namespace

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI void FtpSetLastError(DWORD nError) {
    qnf::SetLastError(nError);
}

QNFAPI DWORD FtpGetLastError(void) {
    return qnf::GetLastError();
}

QNFAPI INT FtpGetErrorStringA(DWORD nError, LPSTR lpszError, INT cbError) {
    // These early failures leave the caller's buffer untouched, whereas an unknown number from
    // 25700 up empties it.
    if (nError < kFirstErrorText || lpszError == nullptr || cbError < 1) return 0;
    const char* text = LoadStringText(nError);
    if (text == nullptr) {
        lpszError[0] = '\0';
        return 0;
    }
    return static_cast<INT>(CopyText(lpszError, static_cast<std::size_t>(cbError), text));
}

QNFAPI INT FtpGetErrorStringW(DWORD nError, LPWSTR lpszError, INT cchError) {
    if (nError < kFirstErrorText || lpszError == nullptr || cchError < 1) return 0;
    const char* text = LoadStringText(nError);
    if (text == nullptr) {
        lpszError[0] = 0;
        return 0;
    }
    return static_cast<INT>(Utf8ToUtf16(text, lpszError, static_cast<std::size_t>(cchError)));
}

}  // extern "C"
