// FEAT and the extensions the library uses from its answer.
#include "control/features.h"

#include "control/control_state.h"
#include "control/feature_list.h"
#include "control/protocol.h"
#include "event_delivery/suppress_events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/wide.h"

namespace qnf {

int EnsureFeatures(HCLIENT hClient) {
    // The queries after the login ask FEAT themselves (for UTF8): run them first, so that
    // FEAT goes out once, not again behind them.
    if (!EnsureAutomaticQueries(hClient)) return 0;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (ControlView(client).featuresKnown) return 1;
    // FEAT cannot go out while a transfer holds the control connection.
    if (client->dataSocket != -1) return FailZero(ERROR_FTP_DATAOPEN);
    DWORD callerError = GetLastError();
    int code = FTP_ERROR;
    if (!WithEventsSuppressed(hClient, [&] { code = FtpCommandA(hClient, "FEAT", nullptr); }))
        return 0;
    client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return 0;
    // A server without FEAT refuses it: it has none of the extensions.
    int reply = control->lastReplyCode;
    if (code == FTP_ERROR && (reply < 500 || reply > 504)) return 0;
    std::string lines = code == 211 ? FeatureLines(control->replyText) : std::string();
    CopyText(control->features, sizeof control->features, lines.c_str());
    control->featuresKnown = 1;
    SetLastError(callerError);
    return 1;
}

bool ServerOffers(HCLIENT hClient, const char* feature) {
    if (!EnsureFeatures(hClient)) return false;
    FtpClient* client = GetClientRecord(hClient);
    return client != nullptr && ListsFeature(ControlView(client).features, feature);
}

bool UseFactListings(HCLIENT hClient, DWORD directoryFormat) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    // MLSD asked for by name is taken without asking the server. In the automatic case the option
    // is tested first, so that no FEAT goes out for a client that did not choose it.
    if (directoryFormat == FTP_DIRECTORY_MLSD) return true;
    return directoryFormat == FTP_DIRECTORY_AUTO && (client->options & FTP_OPTION_USE_MLSD) &&
           ServerOffers(hClient, "MLST");
}

void StartUtf8(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || !(client->options & FTP_OPTION_UTF8)) return;
    if (!ServerOffers(hClient, "UTF8")) return;
    KeepLastError callerError;
    WithEventsSuppressed(hClient, [&] { FtpCommandA(hClient, "OPTS", "UTF8 ON"); });
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetFeaturesA(HCLIENT hClient, LPSTR lpszFeatures, INT cchFeatures) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (lpszFeatures == nullptr || cchFeatures < 1) return FailFtpError(ERROR_FTP_PARAMETER);
    if (!EnsureFeatures(hClient)) return FTP_ERROR;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    return static_cast<INT>(CopyText(lpszFeatures, static_cast<std::size_t>(cchFeatures),
                                     ControlView(client).features));
}

QNFAPI INT FtpGetFeaturesW(HCLIENT hClient, LPWSTR lpszFeatures, INT cchFeatures) {
    ClientUse use(hClient);
    // A bad buffer is passed on as null and 0, so the narrow function sets the error in its usual
    // order: the client first, then the parameter.
    if (lpszFeatures == nullptr || cchFeatures < 1) return FtpGetFeaturesA(hClient, nullptr, 0);
    NarrowOut narrow(kReplyWidth);
    INT result = FtpGetFeaturesA(hClient, narrow.data(), static_cast<INT>(narrow.size()));
    if (result == FTP_ERROR) return FTP_ERROR;
    return static_cast<INT>(narrow.CopyTo(lpszFeatures, static_cast<std::size_t>(cchFeatures)));
}

}  // extern "C"
