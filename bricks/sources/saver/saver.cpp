#include "saver.h"

CVRC3Saver::CVRC3Saver() = default;
CVRC3Saver::~CVRC3Saver() = default;

bool CVRC3Saver::onCtrl(const cMemBlock&)
{
    return true;
}

bool CVRC3Saver::onData(const cMemBlock&)
{
    return true;
}

bool CVRC3Saver::onNotify(const cMemBlock&)
{
    return true;
}

void CVRC3Saver::onCreate(const TBrickConfig&) {}
