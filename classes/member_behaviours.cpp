#include "classes/member_behaviours.h"

#include "bridge/host_exception.h"
#include "shell/host_binding.h"

#include <cstddef>

xojo::Array emptyStringArray(xojo::Self) {
    return RuntimeArrayCreateSingleDimBoundedArray(kStringArrayElementType, -1);
}

xojo::Array emptyObjectArray(xojo::Self) {
    return RuntimeArrayCreateSingleDimBoundedArray(kObjectArrayElementType, -1);
}

void constructorGuard(xojo::Self self, const ClassDefinition& record) {
    if (loadField<xojo::Integer>(self, record, offsetof(HandleData, Handle)) != 0) {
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
