// Turns the bytes of one FTP reply into its code and its text. Pure: the
// caller feeds bytes and stops when the parser says the reply has ended.
//
// The text drops the code prefixes of the reply's lines, CRs, and white space
// at its start; each run of white space becomes one blank; line ends become
// LF inside a multi-line reply and a blank after its last line.
#pragma once

#include <cstddef>

namespace qnf {

class ReplyParser {
  public:
    enum class Status { kMore, kDone, kBadHeader };

    // text: where the reply text goes (capacity bytes, terminator included).
    ReplyParser(char* text, std::size_t capacity);

    // Feeds one byte.
    Status Feed(char byte);

    // True once a well-formed header (three digits) has been read.
    bool HeaderComplete() const { return headerValid_; }
    int Code() const { return code_; }
    // Zero-terminates the text built so far (on the end or on a failure).
    void Terminate();

  private:
    Status FeedHeader(char byte);
    Status FeedBody(char byte);
    bool FeedLineStart(char byte);  // true: the byte was consumed as a held digit
    void Store(char byte);

    char* text_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    char header_[4] = {};
    int headerCount_ = 0;
    bool headerValid_ = false;
    int code_ = 0;
    bool multiLine_ = false;
    bool lineStart_ = false;
    char held_[3] = {};
    int heldCount_ = 0;
    int whiteRun_ = 1;  // starts at 1 so that leading white space is dropped
};

}  // namespace qnf
