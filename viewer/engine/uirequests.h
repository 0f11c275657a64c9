#pragma once

class CModalUIItem;

// Runs a source's request for the user once in the GUI thread, later: the caller never waits for
// it. The item deletes itself when run. Without an application object nobody can answer it and
// it is dropped at once.
void runUIRequest(CModalUIItem* item);
