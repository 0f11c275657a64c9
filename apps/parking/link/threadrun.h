#pragma once

#include <QThread>

// Runs one member function of an owner in a thread of its own and keeps its result until the
// GUI thread reads it after finished(). The owner must outlive the run; destroying the worker
// waits for the function to return.
template <class Owner, class Arg, class Result> class ThreadRun : public QThread
{
public:
    using Function = Result (Owner::*)(Arg);

    ThreadRun(Owner* owner, Function function, Arg argument, QObject* parent = nullptr)
        : QThread(parent), mOwner(owner), mFunction(function), mArgument(argument), mResult()
    {
    }
    ~ThreadRun() override
    {
        if (isRunning())
            wait();
    }

    Result result() const { return mResult; }

protected:
    void run() override
    {
        Arg argument = mArgument;
        mResult = (mOwner->*mFunction)(argument);
    }

private:
    Owner* mOwner;
    Function mFunction;
    Arg mArgument;
    Result mResult;
};
