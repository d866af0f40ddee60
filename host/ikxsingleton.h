#ifndef IKXSINGLETON_H
#define IKXSINGLETON_H

// Process-wide instance of a host service, created on first use (thread-safe).
template <typename T>
class IKXSingleton
{
public:
    static T* getInstance()
    {
        static T instance;
        return &instance;
    }
};

#endif
