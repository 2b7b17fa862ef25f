// Interface bases: only their destructors have bodies.
#include "gi/interface.h"

KvInterface::~KvInterface() {}

KvInterfaceFactory::~KvInterfaceFactory() {}
