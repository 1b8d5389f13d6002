// Symbol visibility for the host library and for plugins built against it.
// QND_API marks what libqnd exports (its own build defines QND_BUILDING_CORE);
// QND_EXPORT marks the few symbols a plugin built with -fvisibility=hidden must export.
#pragma once

#if defined(_WIN32)
#define QND_EXPORT __declspec(dllexport)
#ifdef QND_BUILDING_CORE
#define QND_API __declspec(dllexport)
#else
#define QND_API __declspec(dllimport)
#endif
#else
/// Exports a symbol from a plugin library (the factory object, the resource functions).
#define QND_EXPORT __attribute__((visibility("default")))
/// Exports a class or function of libqnd; keeps type information shared across libraries.
#define QND_API __attribute__((visibility("default")))
#endif
