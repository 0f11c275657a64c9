// A shared library without the plug-in entry, for the loader's skip test.
extern "C" __attribute__((visibility("default"))) int ovtestNotAPlugin()
{
    return 1;
}
