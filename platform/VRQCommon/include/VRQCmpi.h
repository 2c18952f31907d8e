// The CMPI object wrapper as the framework uses it.
#ifndef VRQ_VRQCMPI_H
#define VRQ_VRQCMPI_H

#include "CmpiCpp.h"

#endif
