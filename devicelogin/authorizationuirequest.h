#pragma once

#include "bricks/messages/catalogue/loginrecords.h"
#include "devicelogin/modaluiitem.h"

class CBrick;

// Asks the user for a recorder's login on behalf of a source brick. Run (GUI thread) shows the
// login dialog; when the user accepts, an "AnRd" with the ask flag set and the filled record is
// put into the source's control queue. The item deletes itself at the end of Run, whatever the
// user did.
class CKarn3AuthorizationUIRequest : public CModalUIItem
{
public:
    CKarn3AuthorizationUIRequest(CBrick* source, const TDeviceLogin& login);
    ~CKarn3AuthorizationUIRequest() override;

    bool Run() override;

    // A source brick calls this from its destructor: items it made and that have not run yet
    // then send it nothing (the dialog may stay open long after the window was closed).
    static void SourceGone(CBrick* source);

private:
    CBrick* mSource;
    TDeviceLogin mLogin;
};
