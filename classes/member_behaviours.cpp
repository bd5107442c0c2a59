#include "classes/member_behaviours.h"

#include "bridge/exception_guard.h"
#include "bridge/host_exception.h"
#include "shell/host_binding.h"

#include <cstddef>

// A host that throws from the array builder meets the guard, not a member
// that lets the exception through.
xojo::Array emptyStringArray(xojo::Self) {
    return guardedHostCall(
        [] { return RuntimeArrayCreateSingleDimBoundedArray(kStringArrayElementType, -1); },
        xojo::Array{});
}

xojo::Array emptyObjectArray(xojo::Self) {
    return guardedHostCall(
        [] { return RuntimeArrayCreateSingleDimBoundedArray(kObjectArrayElementType, -1); },
        xojo::Array{});
}

void constructorGuard(xojo::Self self) {
    if (loadInstanceField<xojo::Integer>(self, offsetof(HandleData, Handle)) != 0) {
        raiseException("UnsupportedOperationException",
                       "Constructor called too often. Object is already initialized.");
    }
}

xojo::Boolean itemsCheck(xojo::Self, xojo::Array items) {
    if (items == nullptr) {
        raiseException("NilObjectException", "Items is nil");
    }
    return false;
}
