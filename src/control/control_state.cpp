#include "control/control_state.h"

#include <new>

#include "frame/errors.h"
#include "frame/release.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

void ReleaseControl(FtpClient* client) {
    if (client->controlPart == nullptr) return;
    // The command line may still hold a secret that never went out.
    platform::SecureZeroMemory(client->controlPart, sizeof *client->controlPart);
    delete client->controlPart;
    client->controlPart = nullptr;
}

// The new connection's server is asked again, and its replies start afresh.
void ClearControl(FtpClient* client) {
    ControlState* control = client->controlPart;
    if (control == nullptr) return;
    control->lastReplyCode = 0;
    control->replyText[0] = '\0';
    control->commandLine[0] = '\0';
    control->featuresKnown = 0;
    control->features[0] = '\0';
}

const RecordPartHooks kControlHooks{ReleaseControl, ClearControl};

}  // namespace

ControlState* ControlOf(FtpClient* client) {
    if (client->controlPart == nullptr) {
        client->controlPart = new (std::nothrow) ControlState{};
        if (client->controlPart == nullptr) {
            SetLastError(ERROR_FTP_MEMORY);
            return nullptr;
        }
        AttachRecordPart(client, kControlPart, &kControlHooks);
    }
    return client->controlPart;
}

const ControlState& ControlView(const FtpClient* client) {
    static const ControlState kEmpty{};
    return client->controlPart != nullptr ? *client->controlPart : kEmpty;
}

}  // namespace qnf
