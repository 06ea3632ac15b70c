#include "transfer_end.h"

#include "failure.h"

namespace qnftp {

void CheckTransferEnd(const Session& session, int result, const std::string& what) {
    session.Check(result, what);
    if (result == 200) {
        throw Failure(kExitConnection,
                      what + ": the server did not confirm the transfer (connection rebuilt)");
    }
}

}  // namespace qnftp
