#include "class_registration/registration.h"

void checkClassDefinition(const ClassDefinition&) {}
