/*
 * Turns a server reply, fed byte by byte, into a code and its text in a buffer given by the
 * creator. The first four bytes go to FeedHeader and the rest to FeedBody, until one returns
 * kDone. A dash after the code sets multiLine_; FeedLineStart clears it at the line that repeats
 * the code with a blank, so that line's LF ends the reply.
 */
#include "control/reply_parser.h"

namespace qnf {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

ReplyParser::ReplyParser(char* text, std::size_t capacity) : text_(text), capacity_(capacity) {}

void ReplyParser::Terminate() {
    if (capacity_ > 0) text_[length_ < capacity_ ? length_ : capacity_ - 1] = '\0';
}

ReplyParser::Status ReplyParser::Feed(char byte) {
    return headerCount_ == 4 ? FeedBody(byte) : FeedHeader(byte);
}

ReplyParser::Status ReplyParser::FeedHeader(char byte) {
    header_[headerCount_++] = byte;
    if (headerCount_ < 4) return Status::kMore;
    if (!IsDigit(header_[0]) || !IsDigit(header_[1]) || !IsDigit(header_[2]))
        return Status::kBadHeader;
    code_ = (header_[0] - '0') * 100 + (header_[1] - '0') * 10 + (header_[2] - '0');
    multiLine_ = header_[3] == '-';
    headerValid_ = true;
    length_ = 0;
    // A bare "200\n" from an LF-only server ends here, rather than swallowing
    // the next reply as its text.
    if (header_[3] == '\n') {
        Terminate();
        return Status::kDone;
    }
    return Status::kMore;
}

ReplyParser::Status ReplyParser::FeedBody(char byte) {
    if (byte == '\r') return Status::kMore;
    if (byte == '\n') {
        Store(multiLine_ ? '\n' : ' ');
        if (!multiLine_) {
            Terminate();
            return Status::kDone;
        }
        lineStart_ = true;
        heldCount_ = 0;
        return Status::kMore;
    }
    if (lineStart_ && FeedLineStart(byte)) return Status::kMore;
    Store(byte);
    return Status::kMore;
}

// Returns true when it has used up the byte. Digits are held back until the line shows its kind:
// in a 211 reply "211 End" is the last line, "211-Size" is stored as " Size", and "25 files" gets
// its digits back.
bool ReplyParser::FeedLineStart(char byte) {
    if (IsDigit(byte) && heldCount_ < 3) {
        held_[heldCount_++] = byte;
        return true;
    }
    lineStart_ = false;
    int number =
        heldCount_ == 3 ? (held_[0] - '0') * 100 + (held_[1] - '0') * 10 + (held_[2] - '0') : -1;
    if (byte == ' ' && number == code_) {
        multiLine_ = false;  // the last line of the reply
    } else if (byte == '-' && number > 0) {
        heldCount_ = 0;
        Store(' ');  // a continuation line: its dash reads as a blank
        return true;
    } else {
        for (int i = 0; i < heldCount_; ++i) Store(held_[i]);
    }
    heldCount_ = 0;
    return false;
}

void ReplyParser::Store(char byte) {
    if (IsWhite(byte)) {
        byte = ' ';
        ++whiteRun_;
    } else {
        whiteRun_ = 0;
    }
    // One place is kept for the null. Text beyond the capacity is dropped, while parsing goes on
    // to the reply's end.
    if (whiteRun_ < 2 && length_ + 1 < capacity_) text_[length_++] = byte;
}

}  // namespace qnf
