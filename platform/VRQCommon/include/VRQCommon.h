// The provider framework in one include.
#ifndef VRQ_VRQCOMMON_H
#define VRQ_VRQCOMMON_H

#include "AutoMutex.h"
#include "CmpiManagedInstance.h"
#include "CmpiManagedInstanceCollection.h"
#include "DataStore.h"
#include "IndDBRec.h"
#include "IndicationDB.h"
#include "Logger.h"
#include "OrvaAlertIndication.h"
#include "ProviderDecorators.h"
#include "VRQConstants.h"
#include "VRQPhysloc.h"
#include "VRQSettings.h"
#include "VRQStatus.h"
#include "VRQUtil.h"

#endif
