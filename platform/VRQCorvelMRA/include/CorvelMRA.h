// libVRQCorvelMRA: the array-controller data library (one include for all of it).
//   CorvelCodes.h       status and type codes, change-mask bits
//   CorvelRecords.h     the records of a snapshot and their getters
//   CorvelController.h  the controllers, their fixture and snapshots, the list compares
#ifndef VRQ_CORVELMRA_H
#define VRQ_CORVELMRA_H

#include "CorvelCodes.h"
#include "CorvelController.h"
#include "CorvelRecords.h"

#endif
