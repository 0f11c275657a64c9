#pragma once

// The device login library: remembered recorder logins, the password digest, the login dialog
// and the client of the local discovery service.
#include "devicelogin/loginstore.h"
#include "bricks/messages/catalogue/loginrecords.h"
#include "devicelogin/passwordhash.h"

class cODAdaptor;

// Completes a login record for a recorder. Asking the user runs the login dialog modally:
// 1 when accepted, 0 when cancelled (the record then stays as it was). Without asking: the
// record's name is filled from the discovery service when empty; a login remembered for the
// same url and level is given out; otherwise the built-in default login of the level with the
// empty password's digest ("Authorization/DefaultLiveLogin", default "guest", for level 0 and
// below; "Authorization/DefaultArchiveLogin", default "admin", above), with remember = 0 so that
// it is never written to the store. Returns 1 in every case without asking.
int GetDeviceLogin(TDeviceLogin& login, bool askUser);

// The discovery client of this module, created on first use in the application's thread and
// kept until the application object goes away; null when called from another thread before
// the GUI thread made it.
cODAdaptor* DeviceLoginDiscovery();
