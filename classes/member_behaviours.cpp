/*
 * Holds the bodies that need no template: two create empty arrays, two test one argument for nil
 * and answer false, and two work on the object's data block, refusing a repeated construction or
 * giving up the provider reference. None keeps state between calls; what persists lives in the
 * object.
 */
#include "classes/member_behaviours.h"

#include "bridge/host_exception.h"
#include "classes/plugin_classes.h"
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
        raiseException(kConstructorGuardNote.exception, kConstructorGuardNote.message);
    }
}

xojo::Boolean itemsCheck(xojo::Self, xojo::Array items) {
    if (items == nullptr) {
        raiseException(kItemsCheckNote.exception, kItemsCheckNote.message);
    }
    return false;
}

void providerRelease(xojo::Self self) {
    const auto provider =
        loadField<xojo::Object>(self, NSPasteboardItemZQVDefinition, kDataProviderOffset);
    if (provider != nullptr) {
        // The slot is emptied before the reference is given up, so code running during the release
        // finds nil, not the departing provider.
        storeField<xojo::Object>(self, NSPasteboardItemZQVDefinition, kDataProviderOffset, nullptr);
        REALUnlockObject(provider);
    }
}

xojo::Boolean providerCheck(xojo::Self, xojo::Object dataProvider, xojo::Array) {
    if (dataProvider == nullptr) {
        raiseException(kProviderCheckNote.exception, kProviderCheckNote.message);
    }
    return false;
}
