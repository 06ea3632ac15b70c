#include "usage.h"

#include <qnfcli32.h>

#include <cstdio>

namespace qnftp {

void PrintHelp() {
    std::fputs(
        "Usage: qnftp [options] COMMAND URL [ARGUMENTS]\n"
        "\n"
        "Commands:\n"
        "  ls URL              list a directory: permissions, size, date, name\n"
        "                        -l, --long  all fields (links, owner, group)\n"
        "                        --raw       the server's own listing lines\n"
        "  get URL [LOCAL]     download a file (into LOCAL, a file or a directory;\n"
        "                      default: its own name in the current directory)\n"
        "  put LOCAL URL       upload a file (a URL ending in / keeps the local name)\n"
        "  cat URL             write a remote file to standard output\n"
        "  rm URL              remove a file\n"
        "  mkdir URL           create a directory\n"
        "  rmdir URL           remove a directory\n"
        "  mv URL NEWNAME      rename a file; NEWNAME is a plain path, not a URL\n"
        "  stat URL            show one file's status\n"
        "  quote URL CMD...    send one raw command (after changing to the URL's\n"
        "                      directory, if it names one) and print the reply\n"
        "\n"
        "URL: ftp://[user[:password]@]host[:port]/path or ftps://... (implicit TLS).\n"
        "  Any part may be percent-encoded (%40 for @, %20 for a blank). The path is\n"
        "  relative to the login directory; ftp://host//abs/path is absolute.\n"
        "  Without a user, qnftp logs in as anonymous.\n"
        "\n"
        "Password, first found: -p; the URL (visible to other local users: avoid);\n"
        "  the environment variable QNFTP_PASSWORD (not used for anonymous logins);\n"
        "  a prompt when the server asks for one and standard input is a terminal.\n"
        "\n"
        "Options:\n"
        "  -p, --ask-password  read the password: without echo from a terminal, or\n"
        "                      as one line from standard input otherwise\n"
        "  --active            active data connections (PORT); default passive (PASV)\n"
        "  --ascii             transfer in ASCII type (TYPE A); default image (TYPE I)\n"
        "  --tls               explicit TLS (AUTH) on an ftp:// URL\n"
        "  --timeout SECONDS   time-out of every network wait (1-600, default 60)\n"
        "  --buffer BYTES      transfer block size (256-1048576)\n"
        "  --trace FILE        write a trace of every socket call to FILE\n"
        "  --resume            get: continue a partial download from the local\n"
        "                      file's size\n"
        "  -v, --verbose       print every command and reply (password masked)\n"
        "  -q, --quiet         print nothing but errors (no progress)\n"
        "  -h, --help          this text\n"
        "  --version           the versions of qnftp and the library\n"
        "\n"
        "Progress goes to standard error: a bar when it is a terminal, one line a\n"
        "second otherwise.\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  bad command line or URL\n"
        "  2  connection failed, lost or timed out (also data connections)\n"
        "  3  login refused, or no password available\n"
        "  4  the server refused the command (missing file, no permission, ...)\n"
        "  5  a local file could not be read or written\n",
        stdout);
}

void PrintVersion() {
    // The braces zero the whole structure, so a field the library leaves alone reads as zero and
    // not as stack garbage. dwSize is filled in before the call because the structure goes in as
    // input as well as coming back as output.
    INITDATA data{};
    data.dwSize = sizeof data;
    // The version fields are read only in this branch, after the library has reported success.
    if (FtpInitializeA(nullptr, &data)) {
        // Major 2, minor 1, build 7 and a description "abc" would print "qnftp 2.1.7 (abc)". The
        // %u conversions need arguments of unsigned int width, and %s needs a NUL-terminated
        // description.
        std::printf("qnftp %u.%u.%u (%s)\n", data.dwVersionMajor, data.dwVersionMinor,
                    data.dwVersionBuild, data.szDescription);
        // Balances the successful initialization above. It comes after the printing, so the
        // description is read while the library is still initialized.
        FtpUninitialize();
    } else {
        // Nothing was initialized here, so there is nothing to undo. The function still returns
        // normally, and the caller cannot tell this outcome from the other except by the printed
        // line.
        std::printf("qnftp (library not available)\n");
    }
}

}  // namespace qnftp
