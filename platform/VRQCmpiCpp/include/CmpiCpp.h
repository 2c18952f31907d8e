// The CMPI object wrapper (namespace CmpiCpp): everything in one include.
#ifndef CMPICPP_CMPICPP_H
#define CMPICPP_CMPICPP_H

#include "CmpiArgs.h"
#include "CmpiArray.h"
#include "CmpiBroker.h"
#include "CmpiContext.h"
#include "CmpiData.h"
#include "CmpiDateTime.h"
#include "CmpiEnumeration.h"
#include "CmpiInstance.h"
#include "CmpiMBService.h"
#include "CmpiMakers.h"
#include "CmpiName.h"
#include "CmpiObjectPath.h"
#include "CmpiProvider.h"
#include "CmpiResult.h"
#include "CmpiStatus.h"

#endif
