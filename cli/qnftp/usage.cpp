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
        "                        -l, --long  all fields (links, owner, group, targets)\n"
        "                        --raw       the server's own listing lines\n"
        "  get URL... [LOCAL]  download files, all over one login per server (into LOCAL,\n"
        "                      a file or, for several, a directory; default: their own\n"
        "                      names in the current directory); -r: a directory tree\n"
        "  put LOCAL... URL    upload files (a URL ending in / keeps the local names);\n"
        "                      LOCAL - reads standard input; -r: a directory tree\n"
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
        "  An IPv6 address goes in brackets: ftp://user@[2001:db8::7]:2121/path.\n"
        "  Any part may be percent-encoded (%40 for @, %20 for a blank). The path is\n"
        "  relative to the login directory; ftp://host//abs/path is absolute.\n"
        "  Without a user, qnftp logs in as anonymous (or as ~/.netrc says, with -n).\n"
        "\n"
        "Password, first found: -p; the URL (visible to other local users: avoid);\n"
        "  ~/.netrc with -n (refused unless only you can read it); the environment\n"
        "  variable QNFTP_PASSWORD (not used for anonymous logins); a prompt when the\n"
        "  server asks for one and standard input is a terminal.\n"
        "\n"
        "Options:\n"
        "  -p, --ask-password  read the password: without echo from a terminal, or\n"
        "                      as one line from standard input otherwise\n"
        "  -n, --netrc         take the login and password from ~/.netrc\n"
        "  --active            active data connections (EPRT or PORT); default passive\n"
        "                      (EPSV or PASV)\n"
        "  --no-epsv           PASV and PORT, never EPSV and EPRT, on IPv4\n"
        "  -4, --ipv4          connect over IPv4 only\n"
        "  -6, --ipv6          connect over IPv6 only\n"
        "  --ascii             transfer in ASCII type (TYPE A); default image (TYPE I)\n"
        "  --tls               explicit TLS (AUTH TLS) on an ftp:// URL\n"
        "  --cacert FILE       also trust the CA certificates in FILE (PEM)\n"
        "  --insecure          go on when the server's certificate fails the check,\n"
        "                      with a warning\n"
        "  --cert FILE         client certificate (PEM; with its key unless --key)\n"
        "  --key FILE          the client certificate's private key (PEM)\n"
        "  --connect-timeout SECONDS  time-out of the connection and greeting\n"
        "                      (1-600, default: --timeout)\n"
        "  --timeout SECONDS   time-out of every other network wait (1-600, default 60)\n"
        "  --retry N           try again up to N times (waiting 1, 2, 4 ... s) after a\n"
        "                      failure a retry can cure: connection lost or refused,\n"
        "                      time-out, a 4xx refusal\n"
        "  --buffer BYTES      transfer block size (256-1048576, default 1048576)\n"
        "  --limit-rate RATE   at most RATE bytes a second (k: KiB, M: MiB)\n"
        "  --segments N        get: fetch each file in ranges over up to N connections\n"
        "                      (1-16, default 1); an interrupted one goes on with\n"
        "                      --resume\n"
        "  --parallel N        get and put -r: copy a directory's files over up to N\n"
        "                      connections at once (1-16, default 1)\n"
        "  --trace FILE        write a trace of every socket call to FILE\n"
        "  --resume            get: continue a partial download from the local file's\n"
        "                      size; put: append what the server's copy lacks (APPE)\n"
        "  -R, --remote-time   get: give each file the server's modification time\n"
        "                      (MDTM; kept local when the server has none)\n"
        "  -r, --recursive     get and put: a directory tree (links are not followed\n"
        "                      as directories)\n"
        "  --create-dirs       create missing directories above the destination\n"
        "  -v, --verbose       print the connect phase (AUTH, TLS version, cipher,\n"
        "                      certificate) and every command and reply (password\n"
        "                      masked)\n"
        "  -q, --quiet         print nothing but errors (no progress)\n"
        "  -h, --help          this text\n"
        "  --version           the versions of qnftp and the library\n"
        "\n"
        "Progress goes to standard error: a bar when it is a terminal, one line a\n"
        "second otherwise. Control characters a server sends are shown as \\xHH.\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  bad command line or URL\n"
        "  2  network: connection refused, lost or timed out, name not resolved (or\n"
        "     without an address of the family -4 or -6 asks for), no greeting, a data\n"
        "     connection that failed\n"
        "  3  login refused, or no password available (also a refused ~/.netrc)\n"
        "  4  the server refused the command (missing file, no permission, ...)\n"
        "  5  a local file could not be read or written\n"
        "  6  TLS: not offered by the server, certificate refused, handshake failed\n"
        "With several files, the first failure's status (the other files are still\n"
        "copied after a status 4 or 5).\n",
        stdout);
}

void PrintVersion() {
    INITDATA data{};
    data.dwSize = sizeof data;
    if (FtpInitializeA(nullptr, &data)) {
        std::printf("qnftp %u.%u.%u (%s)\n", data.dwVersionMajor, data.dwVersionMinor,
                    data.dwVersionBuild, data.szDescription);
        FtpUninitialize();
    } else {
        std::printf("qnftp (library not available)\n");
    }
}

}  // namespace qnftp
