/* CMPI convenience macros over the function tables: status returns, object
 * factories and accessors, result delivery, broker upcalls (CB*) and the
 * stubs that give a plain C provider its management interface and its
 * provider-named factory function. */
#ifndef CMPIMACS_H
#define CMPIMACS_H

#include "cmpidt.h"
#include "cmpift.h"

/* ---- Statuses -------------------------------------------------------- */

#define CMReturn(rc_) \
  do { \
    CMPIStatus stat_ = {(rc_), NULL}; \
    return stat_; \
  } while (0)

/* Ends the calling function, so it fits only functions that return a CMPIStatus. The string
   pointer is stored as given, with no copy made here. The do/while(0) wrapper makes the expansion
   one statement, so it can stand unbraced before an else. */
#define CMReturnWithString(rc_, str_) \
  do { \
    CMPIStatus stat_ = {(rc_), (str_)}; \
    return stat_; \
  } while (0)

/* The status is built with a NULL message first and the text is then turned into a broker string.
   NULL is passed as the status of that newString call, so a failure there is not reported
   separately and the caller still gets rc_. The broker is dereferenced and must be valid. */
#define CMReturnWithChars(mb_, rc_, chars_) \
  do { \
    CMPIStatus stat_ = {(rc_), NULL}; \
    stat_.msg = (mb_)->eft->newString((mb_), (chars_), NULL); \
    return stat_; \
  } while (0)

/* A NULL st_ is accepted and nothing is written, which lets callers pass on an optional status
   pointer unchecked. The message is cleared along with the code, so text from an earlier error
   can't stay attached to a new result. Despite its name, rcp_ is the code itself, not a pointer.
   st_ is evaluated more than once, so pass an expression without side effects. */
#define CMSetStatus(st_, rcp_) \
  do { \
    if (st_) { \
      (st_)->rc = (rcp_); \
      (st_)->msg = NULL; \
    } \
  } while (0)

#define CMSetStatusWithString(st_, rcp_, string_) \
  do { \
    if (st_) { \
      (st_)->rc = (rcp_); \
      (st_)->msg = (string_); \
    } \
  } while (0)

/* The broker string is created inside the NULL check, so no string is made when nobody wants the
   status. As in CMReturnWithChars, the outcome of creating it is dropped. */
#define CMSetStatusWithChars(mb_, st_, rcp_, chars_) \
  do { \
    if (st_) { \
      (st_)->rc = (rcp_); \
      (st_)->msg = (mb_)->eft->newString((mb_), (chars_), NULL); \
    } \
  } while (0)

/* ---- Values and objects ---------------------------------------------- */

#define CMIsNullObject(o_) ((o_) == NULL || *((void **)(o_)) == NULL)
/* Takes a CMPIData by value, not a pointer. The state is a set of flag bits and the result is the
   masked bit, so test it for non-zero rather than comparing it with 1. */
#define CMIsNullValue(v_) ((v_).state & CMPI_nullValue)
#define CMIsKeyValue(v_) ((v_).state & CMPI_keyValue)
/* The array flag is one bit combined with the element type: for CMPI_string | CMPI_ARRAY this
   gives non-zero, and for plain CMPI_string it gives 0. */
#define CMIsArray(v_) ((v_).type & CMPI_ARRAY)

/* Dispatches through the object's own function table, so the same macro serves each object type
   whose table has a clone entry. The caller owns the clone and has to give it back with CMRelease. */
#define CMClone(o_, rc_) ((o_)->ft->clone((o_), (rc_)))
#define CMRelease(o_) ((o_)->ft->release((o_)))

/* ---- Broker factories (eft) ------------------------------------------ */

#define CMNewInstance(b_, c_, rc_) ((b_)->eft->newInstance((b_), (c_), (rc_)))
#define CMNewObjectPath(b_, n_, c_, rc_) ((b_)->eft->newObjectPath((b_), (n_), (c_), (rc_)))
#define CMNewString(b_, s_, rc_) ((b_)->eft->newString((b_), (s_), (rc_)))
#define CMNewArgs(b_, rc_) ((b_)->eft->newArgs((b_), (rc_)))
#define CMNewArray(b_, c_, t_, rc_) ((b_)->eft->newArray((b_), (c_), (t_), (rc_)))
#define CMNewDateTime(b_, rc_) ((b_)->eft->newDateTime((b_), (rc_)))
#define CMNewDateTimeFromBinary(b_, d_, i_, rc_) \
  ((b_)->eft->newDateTimeFromBinary((b_), (d_), (i_), (rc_)))
#define CMNewDateTimeFromChars(b_, d_, rc_) ((b_)->eft->newDateTimeFromChars((b_), (d_), (rc_)))
#define CMNewSelectExp(b_, q_, l_, p_, rc_) ((b_)->eft->newSelectExp((b_), (q_), (l_), (p_), (rc_)))
#define CMClassPathIsA(b_, p_, pn_, rc_) ((b_)->eft->classPathIsA((b_), (p_), (pn_), (rc_)))
/* The cast to void * lets CDToString, CDIsOfType and CDGetType take any kind of broker object. The
   compiler therefore can't catch a wrong pointer here. */
#define CDToString(b_, o_, rc_) ((b_)->eft->toString((b_), (void *)(o_), (rc_)))
#define CDIsOfType(b_, o_, t_, rc_) ((b_)->eft->isOfType((b_), (void *)(o_), (t_), (rc_)))
#define CDGetType(b_, o_, rc_) ((b_)->eft->getType((b_), (void *)(o_), (rc_)))
/* parms_ is deliberately left without parentheses: it must expand to a comma-separated list of
   arguments, normally from a CMFmtArgs macro. Wrapped in parentheses, the list would become a
   comma expression and only its last value would be passed. */
#define CMGetMessage(b_, id_, def_, rc_, parms_) ((b_)->eft->getMessage((b_), (id_), (def_), (rc_), parms_))
#define CMLogMessage(b_, sev_, id_, text_, string_) \
  ((b_)->eft->logMessage((b_), (sev_), (id_), (text_), (string_)))
#define CMTraceMessage(b_, level_, comp_, text_, string_) \
  ((b_)->eft->trace((b_), (level_), (comp_), (text_), (string_)))
#define CMNewCMPIError(b_, owner_, id_, msg_, sev_, pc_, code_, rc_) \
  ((b_)->eft->newCMPIError((b_), (owner_), (id_), (msg_), (sev_), (pc_), (code_), (rc_)))
/* mfh_ is the address of a handle that the call fills in. CMGetMessage2 and CMCloseMessageFile
   then take the handle itself, so the order is open, look up messages, close. */
#define CMOpenMessageFile(b_, mf_, mfh_) ((b_)->eft->openMessageFile((b_), (mf_), (mfh_)))
#define CMCloseMessageFile(b_, mfh_) ((b_)->eft->closeMessageFile((b_), (mfh_)))
#define CMGetMessage2(b_, id_, mfh_, def_, rc_, parms_) \
  ((b_)->eft->getMessage2((b_), (id_), (mfh_), (def_), (rc_), parms_))

/* Message arguments of CMGetMessage and CMGetMessage2: a count, then a
 * type code and a value per argument. */
#define CMFmtSint(v_) CMPI_sint32, ((long int)(v_))
/* These values travel through a variable argument list, where no prototype converts them. The cast
   fixes the width that is passed, so a short or a char argument arrives in the same form as a long
   one. */
#define CMFmtUint(v_) CMPI_uint32, ((unsigned long int)(v_))
#define CMFmtSint64(v_) CMPI_sint64, ((long long int)(v_))
#define CMFmtUint64(v_) CMPI_uint64, ((unsigned long long int)(v_))
#define CMFmtReal(v_) CMPI_real64, ((double)(v_))
/* Passed as int because a variable argument list promotes smaller integer types to int anyway. */
#define CMFmtBoolean(v_) CMPI_boolean, ((int)(v_))
#define CMFmtChars(v_) CMPI_chars, ((char *)(v_))
#define CMFmtString(v_) CMPI_string, ((CMPIString *)(v_))
/* Even a message without arguments must pass its count, so use this instead of leaving parms_
   empty. */
#define CMFmtArgs0() 0
#define CMFmtArgs1(v1_) 1, v1_
/* The count is of arguments, not of list items. CMFmtArgs2(CMFmtSint(7), CMFmtChars("sda"))
   becomes 2, CMPI_sint32, 7 as long, CMPI_chars, "sda": five items for a count of 2. */
#define CMFmtArgs2(v1_, v2_) 2, v1_, v2_
#define CMFmtArgs3(v1_, v2_, v3_) 3, v1_, v2_, v3_
#define CMFmtArgs4(v1_, v2_, v3_, v4_) 4, v1_, v2_, v3_, v4_
#define CMFmtArgs5(v1_, v2_, v3_, v4_, v5_) 5, v1_, v2_, v3_, v4_, v5_
#define CMFmtArgs6(v1_, v2_, v3_, v4_, v5_, v6_) 6, v1_, v2_, v3_, v4_, v5_, v6_
#define CMFmtArgs7(v1_, v2_, v3_, v4_, v5_, v6_, v7_) 7, v1_, v2_, v3_, v4_, v5_, v6_, v7_
#define CMFmtArgs8(v1_, v2_, v3_, v4_, v5_, v6_, v7_, v8_) 8, v1_, v2_, v3_, v4_, v5_, v6_, v7_, v8_
#define CMFmtArgs9(v1_, v2_, v3_, v4_, v5_, v6_, v7_, v8_, v9_) 9, v1_, v2_, v3_, v4_, v5_, v6_, v7_, v8_, v9_
#define CMFmtArgs10(v1_, v2_, v3_, v4_, v5_, v6_, v7_, v8_, v9_, v10_) 10, v1_, v2_, v3_, v4_, v5_, v6_, v7_, v8_, v9_, v10_

/* ---- Extended errors ------------------------------------------------ */

#define CMGetErrorMessage(e_, rc_) ((e_)->ft->getMessage((e_), (rc_)))
#define CMGetErrorType(e_, rc_) ((e_)->ft->getErrorType((e_), (rc_)))
#define CMGetOtherErrorType(e_, rc_) ((e_)->ft->getOtherErrorType((e_), (rc_)))
#define CMGetOwningEntity(e_, rc_) ((e_)->ft->getOwningEntity((e_), (rc_)))
#define CMGetMessageID(e_, rc_) ((e_)->ft->getMessageID((e_), (rc_)))
#define CMGetPerceivedSeverity(e_, rc_) ((e_)->ft->getPerceivedSeverity((e_), (rc_)))
#define CMGetProbableCause(e_, rc_) ((e_)->ft->getProbableCause((e_), (rc_)))
#define CMGetProbableCauseDescription(e_, rc_) ((e_)->ft->getProbableCauseDescription((e_), (rc_)))
#define CMGetRecommendedActions(e_, rc_) ((e_)->ft->getRecommendedActions((e_), (rc_)))
#define CMGetErrorSource(e_, rc_) ((e_)->ft->getErrorSource((e_), (rc_)))
#define CMGetErrorSourceFormat(e_, rc_) ((e_)->ft->getErrorSourceFormat((e_), (rc_)))
#define CMGetOtherErrorSourceFormat(e_, rc_) ((e_)->ft->getOtherErrorSourceFormat((e_), (rc_)))
#define CMGetCIMStatusCode(e_, rc_) ((e_)->ft->getCIMStatusCode((e_), (rc_)))
#define CMGetCIMStatusCodeDescription(e_, rc_) ((e_)->ft->getCIMStatusCodeDescription((e_), (rc_)))
#define CMGetMessageArguments(e_, rc_) ((e_)->ft->getMessageArguments((e_), (rc_)))
/* The setters take no status pointer, unlike the getters above. Their outcome is the value of the
   expression, so a caller who wants to notice a failure has to use that value. */
#define CMSetErrorType(e_, et_) ((e_)->ft->setErrorType((e_), (et_)))
#define CMSetOtherErrorType(e_, oet_) ((e_)->ft->setOtherErrorType((e_), (oet_)))
#define CMSetProbableCauseDescription(e_, pcd_) ((e_)->ft->setProbableCauseDescription((e_), (pcd_)))
#define CMSetRecommendedActions(e_, ra_) ((e_)->ft->setRecommendedActions((e_), (ra_)))
#define CMSetErrorSource(e_, es_) ((e_)->ft->setErrorSource((e_), (es_)))
#define CMSetErrorSourceFormat(e_, esf_) ((e_)->ft->setErrorSourceFormat((e_), (esf_)))
#define CMSetOtherErrorSourceFormat(e_, oesf_) ((e_)->ft->setOtherErrorSourceFormat((e_), (oesf_)))
#define CMSetCIMStatusCodeDescription(e_, cd_) ((e_)->ft->setCIMStatusCodeDescription((e_), (cd_)))
#define CMSetMessageArguments(e_, ma_) ((e_)->ft->setMessageArguments((e_), (ma_)))

/* ---- Instances ------------------------------------------------------- */

#define CMGetProperty(i_, n_, rc_) ((i_)->ft->getProperty((i_), (n_), (rc_)))
/* s_ is an output: the address of a CMPIString pointer that receives the name of the property
   found at that index. */
#define CMGetPropertyAt(i_, num_, s_, rc_) ((i_)->ft->getPropertyAt((i_), (num_), (s_), (rc_)))
/* v_ is the address of the value, for example &n with CMPI_uint32 for a CMPIUint32 n. CMPI_chars
   is the exception: there the char pointer itself is passed. The cast hides mismatches from the
   compiler, so t_ must describe what v_ really points to. The same holds for the other macros that
   cast to CMPIValue *. */
#define CMSetProperty(i_, n_, v_, t_) ((i_)->ft->setProperty((i_), (n_), (CMPIValue *)(v_), (t_)))
#define CMGetPropertyCount(i_, rc_) ((i_)->ft->getPropertyCount((i_), (rc_)))
#define CMGetObjectPath(i_, rc_) ((i_)->ft->getObjectPath((i_), (rc_)))
#define CMSetObjectPath(i_, p_) ((i_)->ft->setObjectPath((i_), (p_)))
/* pl_ and k_ are lists of names, each ended by a NULL pointer. */
#define CMSetPropertyFilter(i_, pl_, k_) ((i_)->ft->setPropertyFilter((i_), (pl_), (k_)))
#define CMSetPropertyWithOrigin(i_, n_, v_, t_, o_) \
  ((i_)->ft->setPropertyWithOrigin((i_), (n_), (CMPIValue *)(v_), (t_), (o_)))

/* ---- Object paths ---------------------------------------------------- */

#define CMSetHostname(p_, n_) ((p_)->ft->setHostname((p_), (n_)))
#define CMGetHostname(p_, rc_) ((p_)->ft->getHostname((p_), (rc_)))
#define CMSetNameSpace(p_, n_) ((p_)->ft->setNameSpace((p_), (n_)))
#define CMGetNameSpace(p_, rc_) ((p_)->ft->getNameSpace((p_), (rc_)))
#define CMSetClassName(p_, n_) ((p_)->ft->setClassName((p_), (n_)))
#define CMGetClassName(p_, rc_) ((p_)->ft->getClassName((p_), (rc_)))
#define CMAddKey(p_, n_, v_, t_) ((p_)->ft->addKey((p_), (n_), (CMPIValue *)(v_), (t_)))
#define CMGetKey(p_, n_, rc_) ((p_)->ft->getKey((p_), (n_), (rc_)))
#define CMGetKeyAt(p_, i_, n_, rc_) ((p_)->ft->getKeyAt((p_), (i_), (n_), (rc_)))
#define CMGetKeyCount(p_, rc_) ((p_)->ft->getKeyCount((p_), (rc_)))
#define CMSetNameSpaceFromObjectPath(p_, s_) ((p_)->ft->setNameSpaceFromObjectPath((p_), (s_)))
#define CMSetHostAndNameSpaceFromObjectPath(p_, s_) ((p_)->ft->setHostAndNameSpaceFromObjectPath((p_), (s_)))
#define CMGetClassQualifier(p_, q_, rc_) ((p_)->ft->getClassQualifier((p_), (q_), (rc_)))
#define CMGetPropertyQualifier(p_, pn_, q_, rc_) ((p_)->ft->getPropertyQualifier((p_), (pn_), (q_), (rc_)))
#define CMGetMethodQualifier(p_, m_, q_, rc_) ((p_)->ft->getMethodQualifier((p_), (m_), (q_), (rc_)))
#define CMGetParameterQualifier(p_, m_, pn_, q_, rc_) \
  ((p_)->ft->getParameterQualifier((p_), (m_), (pn_), (q_), (rc_)))
#define CMObjectPathToString(p_, rc_) ((p_)->ft->toString((p_), (rc_)))

/* ---- Arrays, arguments, strings, datetimes --------------------------- */

#define CMGetArrayCount(a_, rc_) ((a_)->ft->getSize((a_), (rc_)))
#define CMGetArrayType(a_, rc_) ((a_)->ft->getSimpleType((a_), (rc_)))
#define CMGetArrayElementAt(a_, n_, rc_) ((a_)->ft->getElementAt((a_), (n_), (rc_)))
/* t_ should agree with the element type given to CMNewArray, since an array holds elements of one
   type. */
#define CMSetArrayElementAt(a_, n_, v_, t_) ((a_)->ft->setElementAt((a_), (n_), (CMPIValue *)(v_), (t_)))

#define CMAddArg(a_, n_, v_, t_) ((a_)->ft->addArg((a_), (n_), (CMPIValue *)(v_), (t_)))
#define CMGetArg(a_, n_, rc_) ((a_)->ft->getArg((a_), (n_), (rc_)))
#define CMGetArgAt(a_, p_, n_, rc_) ((a_)->ft->getArgAt((a_), (p_), (n_), (rc_)))
#define CMGetArgCount(a_, rc_) ((a_)->ft->getArgCount((a_), (rc_)))

/* A broker string's handle is its text. */
#define CMGetCharPtr(s_) ((char *)(s_)->hdl)
/* Goes through the string's function table and can report a status, whereas CMGetCharPtr reads the
   handle directly and has no way to signal an error. */
#define CMGetCharsPtr(s_, rc_) ((s_)->ft->getCharPtr((s_), (rc_)))

#define CMGetStringFormat(d_, rc_) ((d_)->ft->getStringFormat((d_), (rc_)))
#define CMGetBinaryFormat(d_, rc_) ((d_)->ft->getBinaryFormat((d_), (rc_)))
/* The binary form is a plain count of microseconds for both points in time and intervals, so this
   check is needed to know how to read it. */
#define CMIsInterval(d_, rc_) ((d_)->ft->isInterval((d_), (rc_)))

/* ---- Enumerations, results, contexts, select expressions ------------- */

#define CMGetNext(n_, rc_) ((n_)->ft->getNext((n_), (rc_)))
/* Ask this before each CMGetNext; the usual loop is while (CMHasNext(e, &rc)) followed by one
   CMGetNext in the body. */
#define CMHasNext(n_, rc_) ((n_)->ft->hasNext((n_), (rc_)))
#define CMToArray(n_, rc_) ((n_)->ft->toArray((n_), (rc_)))

#define CMReturnData(r_, v_, t_) ((r_)->ft->returnData((r_), (CMPIValue *)(v_), (t_)))
#define CMReturnInstance(r_, i_) ((r_)->ft->returnInstance((r_), (i_)))
#define CMReturnObjectPath(r_, o_) ((r_)->ft->returnObjectPath((r_), (o_)))
/* Comes after the last result. A provider typically calls CMReturnInstance once per instance, then
   CMReturnDone, and then leaves with CMReturn(CMPI_RC_OK). The delivery macros do not return from
   the calling function themselves. */
#define CMReturnDone(r_) ((r_)->ft->returnDone((r_)))
#define CMReturnError(r_, e_) ((r_)->ft->returnError((r_), (e_)))

#define CMGetContextEntry(c_, n_, rc_) ((c_)->ft->getEntry((c_), (n_), (rc_)))
#define CMGetContextEntryAt(c_, p_, n_, rc_) ((c_)->ft->getEntryAt((c_), (p_), (n_), (rc_)))
#define CMGetContextEntryCount(c_, rc_) ((c_)->ft->getEntryCount((c_), (rc_)))
#define CMAddContextEntry(c_, n_, v_, t_) ((c_)->ft->addEntry((c_), (n_), (CMPIValue *)(v_), (t_)))

#define CMGetSelExpString(s_, rc_) ((s_)->ft->getString((s_), (rc_)))
#define CMEvaluateSelExp(s_, i_, r_) ((s_)->ft->evaluate((s_), (i_), (r_)))
/* i_ stands where the table expects the accessor function, not an instance as in CMEvaluateSelExp.
   p_ is the caller's own parameter, which is handed to that accessor. */
#define CMEvaluateSelExpUsingAccessor(s_, i_, p_, r_) ((s_)->ft->evaluateUsingAccessor((s_), (i_), (p_), (r_)))
/* Start of the walk through a parsed condition: CMGetDoc or CMGetCod gives the condition,
   CMGetSubCondAt one of its subconditions, CMGetPredicateAt one predicate, and CMGetPredicateData
   its parts. */
#define CMGetDoc(s_, rc_) ((s_)->ft->getDOC((s_), (rc_)))
#define CMGetCod(s_, rc_) ((s_)->ft->getCOD((s_), (rc_)))
#define CMGetSubCondCountAndType(c_, t_, rc_) ((c_)->ft->getCountAndType((c_), (t_), (rc_)))
#define CMGetSubCondAt(c_, p_, rc_) ((c_)->ft->getSubCondAt((c_), (p_), (rc_)))
#define CMGetPredicateCount(s_, rc_) ((s_)->ft->getCount((s_), (rc_)))
#define CMGetPredicateAt(s_, p_, rc_) ((s_)->ft->getPredicateAt((s_), (p_), (rc_)))
#define CMGetPredicate(s_, n_, rc_) ((s_)->ft->getPredicate((s_), (n_), (rc_)))
/* The last four arguments are addresses that receive the predicate's type, operator and two
   operands. */
#define CMGetPredicateData(p_, t_, o_, n_, v_) ((p_)->ft->getData((p_), (t_), (o_), (n_), (v_)))
#define CMEvaluatePredicateUsingAccessor(p_, a_, parm_, rc_) \
  ((p_)->ft->evaluateUsingAccessor((p_), (a_), (parm_), (rc_)))

/* ---- Broker services (bft) ------------------------------------------- */

#define CBGetBrokerCapabilites(b_) ((b_)->bft->brokerCapabilities)
/* A plain field read from the broker's table, not a call, so there is no status to check. */
#define CBBrokerVersion(b_) ((b_)->bft->brokerVersion)
#define CBBrokerName(b_) ((b_)->bft->brokerName)
/* Called on the thread that already belongs to the broker, to obtain a context for a new one. The
   new thread passes that context to CBAttachThread before making other upcalls, and to
   CBDetachThread before it ends. */
#define CBPrepareAttachThread(b_, c_) ((b_)->bft->prepareAttachThread((b_), (c_)))
#define CBAttachThread(b_, c_) ((b_)->bft->attachThread((b_), (c_)))
#define CBDetachThread(b_, c_) ((b_)->bft->detachThread((b_), (c_)))
#define CBDeliverIndication(b_, c_, n_, i_) ((b_)->bft->deliverIndication((b_), (c_), (n_), (i_)))
#define CBEnumInstanceNames(b_, c_, p_, rc_) ((b_)->bft->enumerateInstanceNames((b_), (c_), (p_), (rc_)))
#define CBEnumInstances(b_, c_, p_, pr_, rc_) ((b_)->bft->enumerateInstances((b_), (c_), (p_), (pr_), (rc_)))
#define CBGetInstance(b_, c_, p_, pr_, rc_) ((b_)->bft->getInstance((b_), (c_), (p_), (pr_), (rc_)))
#define CBCreateInstance(b_, c_, p_, i_, rc_) ((b_)->bft->createInstance((b_), (c_), (p_), (i_), (rc_)))
/* There is no status pointer here, nor in CBDeleteInstance and CBSetProperty: the status is the
   value of the expression. */
#define CBModifyInstance(b_, c_, p_, i_, pr_) ((b_)->bft->modifyInstance((b_), (c_), (p_), (i_), (pr_)))
#define CBDeleteInstance(b_, c_, p_) ((b_)->bft->deleteInstance((b_), (c_), (p_)))
/* The macro takes l_ before q_, but the table entry takes them the other way round. CBExecQuery(b,
   c, p, "WQL", text, rc) calls execQuery(b, c, p, text, "WQL", rc). CMNewSelectExp has q_ first,
   so don't copy the argument order from one to the other. */
#define CBExecQuery(b_, c_, p_, l_, q_, rc_) ((b_)->bft->execQuery((b_), (c_), (p_), (q_), (l_), (rc_)))
/* acl_, rcl_, r_ and rr_ narrow the result by association class, result class, role and result
   role; NULL leaves that criterion out. */
#define CBAssociators(b_, c_, p_, acl_, rcl_, r_, rr_, pr_, rc_) \
  ((b_)->bft->associators((b_), (c_), (p_), (acl_), (rcl_), (r_), (rr_), (pr_), (rc_)))
#define CBAssociatorNames(b_, c_, p_, acl_, rcl_, r_, rr_, rc_) \
  ((b_)->bft->associatorNames((b_), (c_), (p_), (acl_), (rcl_), (r_), (rr_), (rc_)))
#define CBReferences(b_, c_, p_, acl_, r_, pr_, rc_) \
  ((b_)->bft->references((b_), (c_), (p_), (acl_), (r_), (pr_), (rc_)))
#define CBReferenceNames(b_, c_, p_, acl_, r_, rc_) \
  ((b_)->bft->referenceNames((b_), (c_), (p_), (acl_), (r_), (rc_)))
/* ai_ carries the input arguments and ao_ receives the output ones, so both are CMPIArgs objects,
   which CMNewArgs can create. The method's own return value is the value of the expression. */
#define CBInvokeMethod(b_, c_, p_, m_, ai_, ao_, rc_) \
  ((b_)->bft->invokeMethod((b_), (c_), (p_), (m_), (ai_), (ao_), (rc_)))
#define CBSetProperty(b_, c_, p_, n_, v_, t_) \
  ((b_)->bft->setProperty((b_), (c_), (p_), (n_), (CMPIValue *)(v_), (t_)))
#define CBGetProperty(b_, c_, p_, n_, rc_) ((b_)->bft->getProperty((b_), (c_), (p_), (n_), (rc_)))

/* ---- Management interface stubs for C providers ---------------------- */

/* The hook of a stub that needs no further initialisation. */
#define CMNoHook

/* Each stub defines the function table of one kind from the functions
 * named PFX<Operation> and the provider-named factory
 * PN_Create_<Kind>MI(brkr, ctx, rc), which stores the broker in the
 * variable BROKER, runs HOOK (which may use brkr, ctx, rc and mi) and
 * answers the interface. */
#define CMPI_MI_FACTORY_(kind_, pn_, broker_, hook_, ft_) \
  CMPI_EXTERN_C CMPI##kind_##MI *pn_##_Create_##kind_##MI(const CMPIBroker *brkr, const CMPIContext *ctx, \
                                                         CMPIStatus *rc) \
  { \
    static CMPI##kind_##MI mi = {NULL, &ft_}; \
    (void)ctx; \
    CMSetStatus(rc, CMPI_RC_OK); \
    broker_ = brkr; \
    hook_; \
    return &mi; \
  }

/* With pfx_ Disk and pn_ DiskProv, this needs DiskCleanup, DiskEnumInstanceNames and the rest
   declared beforehand, and defines DiskProv_instanceFT_ and DiskProv_Create_InstanceMI. The
   entries are positional, so their order must match CMPIInstanceMIFT. The interface object is
   static, so repeated factory calls return the same one. The hook runs after the broker is stored
   and can therefore make upcalls, but rc may be NULL and the hook must check it before writing. */
#define CMInstanceMIStub(pfx_, pn_, broker_, hook_) \
  static CMPIInstanceMIFT pn_##_instanceFT_ = { \
      CMPICurrentVersion, CMPICurrentVersion, "instance" #pn_, pfx_##Cleanup, \
      pfx_##EnumInstanceNames, pfx_##EnumInstances, pfx_##GetInstance, pfx_##CreateInstance, \
      pfx_##ModifyInstance, pfx_##DeleteInstance, pfx_##ExecQuery}; \
  CMPI_MI_FACTORY_(Instance, pn_, broker_, hook_, pn_##_instanceFT_)

/* The cleanup function carries the kind in its name, while the instance stub uses plain Cleanup.
   One prefix can thus serve several kinds in a single source file without clashes, and the table
   and factory names differ by kind for the same reason. */
#define CMAssociationMIStub(pfx_, pn_, broker_, hook_) \
  static CMPIAssociationMIFT pn_##_associationFT_ = { \
      CMPICurrentVersion, CMPICurrentVersion, "association" #pn_, pfx_##AssociationCleanup, \
      pfx_##Associators, pfx_##AssociatorNames, pfx_##References, pfx_##ReferenceNames}; \
  CMPI_MI_FACTORY_(Association, pn_, broker_, hook_, pn_##_associationFT_)

/* A provider that combines kinds uses one stub for each. Every factory assigns the broker variable
   and runs its own hook, so a hook shared between stubs must tolerate running more than once. */
#define CMMethodMIStub(pfx_, pn_, broker_, hook_) \
  static CMPIMethodMIFT pn_##_methodFT_ = { \
      CMPICurrentVersion, CMPICurrentVersion, "method" #pn_, pfx_##MethodCleanup, pfx_##InvokeMethod}; \
  CMPI_MI_FACTORY_(Method, pn_, broker_, hook_, pn_##_methodFT_)

/* The set function comes before the get function in the table. Swapping functions with different
   signatures would draw a compiler diagnostic, but the names alone don't protect the order. */
#define CMPropertyMIStub(pfx_, pn_, broker_, hook_) \
  static CMPIPropertyMIFT pn_##_propertyFT_ = { \
      CMPICurrentVersion, CMPICurrentVersion, "property" #pn_, pfx_##PropertyCleanup, \
      pfx_##SetProperty, pfx_##GetProperty}; \
  CMPI_MI_FACTORY_(Property, pn_, broker_, hook_, pn_##_propertyFT_)

/* All seven functions must exist, since the table refers to each by name; an operation the
   provider doesn't offer still needs a function that returns a suitable status. The expansion ends
   with the factory's closing brace, so the stub is used at file scope and needs no semicolon after
   it. */
#define CMIndicationMIStub(pfx_, pn_, broker_, hook_) \
  static CMPIIndicationMIFT pn_##_indicationFT_ = { \
      CMPICurrentVersion, CMPICurrentVersion, "indication" #pn_, pfx_##IndicationCleanup, \
      pfx_##AuthorizeFilter, pfx_##MustPoll, pfx_##ActivateFilter, pfx_##DeActivateFilter, \
      pfx_##EnableIndications, pfx_##DisableIndications}; \
  CMPI_MI_FACTORY_(Indication, pn_, broker_, hook_, pn_##_indicationFT_)

#endif /* CMPIMACS_H */
