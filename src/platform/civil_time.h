// Calendar fields of a moment and back, in UTC or local time: the thread-safe
// calls of each system under one set of names.
#pragma once

#include <ctime>

namespace platform {

inline void LocalCivilTime(std::time_t moment, std::tm* fields) {
#ifdef _WIN32
    ::localtime_s(fields, &moment);
#else
    ::localtime_r(&moment, fields);
#endif
}

inline void UtcCivilTime(std::time_t moment, std::tm* fields) {
#ifdef _WIN32
    ::gmtime_s(fields, &moment);
#else
    ::gmtime_r(&moment, fields);
#endif
}

// The moment of UTC calendar fields (the inverse of UtcCivilTime).
inline std::time_t UtcMoment(std::tm* fields) {
#ifdef _WIN32
    return ::_mkgmtime(fields);
#else
    return ::timegm(fields);
#endif
}

}  // namespace platform
