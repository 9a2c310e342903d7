#pragma once
// The edge of an event handler: a StoreError ends the operation with one clear Persian
// message; nothing else escapes into the event loop.
#include <QString>
#include <utility>

#include "data_access/store_error.h"

namespace forms {

void showStoreError(const data::StoreError& error);
void showUnexpectedError(const char* what);

// Runs an event handler; a StoreError shows its message, and the program keeps running.
// Returns false when the handler was ended by an error.
template <class F> bool guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const data::StoreError& e) {
        showStoreError(e);
    } catch (const std::exception& e) {
        showUnexpectedError(e.what());
    }
    return false;
}

// Runs a handler that guards itself: an error ends it silently.
template <class F> bool silently(F&& handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace forms
