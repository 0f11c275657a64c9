#pragma once

#include "bricks/messages/catalogue/loginrecords.h"

#include <QList>

// The remembered recorder logins of this process, kept in step with the per-user settings array
// "Authorization/Logins" (keys "name", "url", "level", "login", "password"; the password digest
// in the per-user protected form). An entry is keyed by its url and level. Every operation reads
// the array first, so changes by other programs are merged in, and runs under the settings lock,
// so brick threads and the GUI thread may call them at once.

// Reads the array into the list: an element with the url and level of an entry overwrites it,
// others are appended. Every entry read gets remember = 1.
void LoadDeviceLogins();
// Writes every entry whose remember is not 0, then syncs the settings.
void SaveDeviceLogins();
// The first entry with the record's name and level gives its login and digest: 1; none: 0.
// The name is what a network service reports; logins are handed out by url (GetDeviceLogin).
int FindDeviceLoginByName(TDeviceLogin& login);
// The first entry with the record's url and level gives its login and digest: 1; none: 0.
int FindDeviceLoginByUrl(TDeviceLogin& login);
// Erases the entry with the record's url and level, then saves.
void RemoveDeviceLogin(const TDeviceLogin& login);
// Replaces the entry with the record's url and level by the record; a record whose remember is
// 0 only removes the remembered one and is not written.
void StoreDeviceLogin(const TDeviceLogin& login);

// Drops the list this process holds, including logins it was told not to remember; the settings
// file is left as it is.
void ForgetDeviceLogins();
