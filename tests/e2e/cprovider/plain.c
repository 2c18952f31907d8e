/* A plain C provider "CPlain" written to the published CMPI interface and
 * its macros alone, with its management interfaces made by the published
 * stubs (so it exports CPlain_Create_<Kind>MI and no generic factory).
 *
 * Classes, in the namespace it is asked about:
 *   CPL_Element  keys CreationClassName, Name: "e1" and "e2"
 *   CPL_Link     association, Antecedent e1 -> Dependent e2
 * Methods of CPL_Element:
 *   Echo(Text)      out Text (the same), Length (uint32); returns Length
 *   KeptContext()   out NameSpace: the CMPIInitNameSpace entry of the
 *                   context the provider kept from its activation; returns
 *                   0, or 1 when it keeps none
 * modifyInstance of an element sets its ElementName.
 *
 * The context of the first activation (whichever factory the broker calls
 * first) is kept through CBPrepareAttachThread and released by
 * CBDetachThread when the instance interface is cleaned up. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "cmpidt.h"
#include "cmpift.h"
#include "cmpimacs.h"

/* Serves two fixed elements and the one link between them through the CMPI instance, association
   and method interfaces. The functions bound by the three stub macros resolve the object path of a
   request with elementOf or isClass, build new paths or instances through the broker, and hand
   them to the result object before the closing CMReturnDone. The elements table is shared by the
   three interfaces, so a rename by modifyInstance also shows in later associators answers. Each
   stub factory stores the broker pointer before it runs keepContext, which needs it. */
static const CMPIBroker *broker;
/* NULL means that no context is held. Only keepContext sets it and only CPlainCleanup clears it. */
static const CMPIContext *kept;

#define ELEMENT "CPL_Element"
#define LINK "CPL_Link"

struct element {
  const char *name;
  /* Writable storage, because modifyInstance copies a new text into it; it holds 63 bytes and the
     terminator. */
  char elementName[64];
  /* This field and the next have the exact CMPI types, since elementInstance passes their
     addresses to CMSetProperty as CMPI_uint32 and CMPI_boolean. */
  CMPIUint32 count;
  CMPIBoolean enabled;
};

/* The order matters: index 0 is the Antecedent of the link and index 1 its Dependent in linkPath,
   linkInstance and otherEnd. The loops over the table use the literal bound 2, so a third entry
   needs changes there too. */
static struct element elements[2] = {
    {"e1", "Element one", 1, 1},
    {"e2", "Element two", 2, 0},
};

static void keepContext(const CMPIContext *ctx)
{
  /* All three factories call this. Without the test, a second activation would overwrite the
     pointer and the first attached context could no longer be detached. */
  if (!kept)
    kept = CBPrepareAttachThread(broker, ctx);
}

/* Turns a missing string into "", so callers can pass the result straight to strcasecmp or on as a
   namespace. */
static const char *text(CMPIString *s) { return s ? CMGetCharPtr(s) : ""; }

static int isClass(const CMPIObjectPath *op, const char *cls)
{
  /* The comparison ignores case, as CIM class names do, and takes the exact class only: a
     superclass name does not match. */
  return strcasecmp(text(CMGetClassName(op, NULL)), cls) == 0;
}

/* The element named by OP's Name key, or NULL. */
static struct element *elementOf(const CMPIObjectPath *op)
{
  CMPIStatus rc = {CMPI_RC_OK, NULL};
  CMPIData d = CMGetKey(op, "Name", &rc);
  int i;
  /* The type and null state are tested before d.value.string is read, because value is a union. A
     CPL_Link path fails at isClass even if it has a Name key. */
  if (rc.rc != CMPI_RC_OK || d.type != CMPI_string || CMIsNullValue(d) || !isClass(op, ELEMENT))
    return NULL;
  /* Key values are compared with case: "cpl_element" passes as the class, but the name "E1" finds
     nothing. The result points into the table, which lets modifyInstance write through it and
     otherEnd compare addresses. */
  for (i = 0; i < 2; ++i)
    if (strcmp(CMGetCharPtr(d.value.string), elements[i].name) == 0)
      return &elements[i];
  return NULL;
}

static CMPIObjectPath *elementPath(const char *ns, const struct element *e)
{
  /* CMPI_chars values are passed as the character pointer itself, whereas other types, such as
     CMPI_ref in linkPath, are passed by the address of a variable. */
  CMPIObjectPath *op = CMNewObjectPath(broker, ns, ELEMENT, NULL);
  CMAddKey(op, "CreationClassName", ELEMENT, CMPI_chars);
  CMAddKey(op, "Name", e->name, CMPI_chars);
  return op;
}

static CMPIInstance *elementInstance(const char *ns, const struct element *e)
{
  CMPIInstance *inst = CMNewInstance(broker, elementPath(ns, e), NULL);
  CMPIString *second = CMNewString(broker, "beta", NULL);
  CMPIArray *codes = CMNewArray(broker, 2, CMPI_uint16, NULL);
  CMPIArray *labels = CMNewArray(broker, 2, CMPI_string, NULL);
  CMPIDateTime *when = CMNewDateTimeFromChars(broker, "20240101120000.000000+000", NULL);
  CMPIUint16 code;
  CMSetProperty(inst, "CreationClassName", ELEMENT, CMPI_chars);
  CMSetProperty(inst, "Name", e->name, CMPI_chars);
  CMSetProperty(inst, "ElementName", e->elementName, CMPI_chars);
  CMSetProperty(inst, "Count", &e->count, CMPI_uint32);
  CMSetProperty(inst, "Enabled", &e->enabled, CMPI_boolean);
  /* One variable carries both codes in turn, so each value has to be stored by its own call before
     the next assignment; the result is [2, 6]. */
  code = 2;
  CMSetArrayElementAt(codes, 0, &code, CMPI_uint16);
  code = 6;
  CMSetArrayElementAt(codes, 1, &code, CMPI_uint16);
  CMSetProperty(inst, "Codes", &codes, CMPI_uint16A);
  /* The labels go in by two routes: "alpha" as plain characters and "beta" as a CMPIString passed
     by address. Both end up as string elements of the array. */
  CMSetArrayElementAt(labels, 0, "alpha", CMPI_chars);
  CMSetArrayElementAt(labels, 1, &second, CMPI_string);
  CMSetProperty(inst, "Labels", &labels, CMPI_stringA);
  CMSetProperty(inst, "InstallDate", &when, CMPI_dateTime);
  return inst;
}

static CMPIObjectPath *linkPath(const char *ns)
{
  CMPIObjectPath *op = CMNewObjectPath(broker, ns, LINK, NULL);
  /* The keys of the link are references, so each holds a complete element path in the same
     namespace as the link itself. */
  CMPIObjectPath *a = elementPath(ns, &elements[0]);
  CMPIObjectPath *d = elementPath(ns, &elements[1]);
  CMAddKey(op, "Antecedent", &a, CMPI_ref);
  CMAddKey(op, "Dependent", &d, CMPI_ref);
  return op;
}

static CMPIInstance *linkInstance(const char *ns)
{
  CMPIObjectPath *op = linkPath(ns);
  CMPIInstance *inst = CMNewInstance(broker, op, NULL);
  CMPIObjectPath *a = elementPath(ns, &elements[0]);
  CMPIObjectPath *d = elementPath(ns, &elements[1]);
  /* The object path given to CMNewInstance identifies the instance; the two ends are set here as
     properties as well, so that a client finds them in the property list. */
  CMSetProperty(inst, "Antecedent", &a, CMPI_ref);
  CMSetProperty(inst, "Dependent", &d, CMPI_ref);
  return inst;
}

/* ---- instance interface ---- */

static CMPIStatus CPlainCleanup(CMPIInstanceMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
  (void)mi;
  (void)ctx;
  (void)terminating;
  /* Only this cleanup releases the context, and the test makes a repeated cleanup harmless.
     Setting NULL afterwards lets the next activation attach a new context through keepContext. */
  if (kept) {
    CBDetachThread(broker, kept);
    kept = NULL;
  }
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus enumerate(const CMPIResult *rslt, const CMPIObjectPath *op, int names)
{
  const char *ns = text(CMGetNameSpace(op, NULL));
  int i;
  if (isClass(op, LINK)) {
    /* CMReturnObjectPath and CMReturnInstance only deliver one result and carry on, while CMReturn
       and CMReturnWithChars leave the function. */
    if (names)
      CMReturnObjectPath(rslt, linkPath(ns));
    else
      CMReturnInstance(rslt, linkInstance(ns));
  } else if (isClass(op, ELEMENT)) {
    for (i = 0; i < 2; ++i) {
      if (names)
        CMReturnObjectPath(rslt, elementPath(ns, &elements[i]));
      else
        CMReturnInstance(rslt, elementInstance(ns, &elements[i]));
    }
  } else {
    /* Leaves at once with the error status, so CMReturnDone is not reached for a foreign class. */
    CMReturnWithChars(broker, CMPI_RC_ERR_INVALID_CLASS, "CPlain serves CPL_Element and CPL_Link");
  }
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainEnumInstanceNames(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                          const CMPIObjectPath *op)
{
  (void)mi;
  (void)ctx;
  return enumerate(rslt, op, 1);
}

static CMPIStatus CPlainEnumInstances(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                      const CMPIObjectPath *op, const char **properties)
{
  (void)mi;
  (void)ctx;
  (void)properties;
  /* The property list is not applied: the instances come back with all their properties. */
  return enumerate(rslt, op, 0);
}

static CMPIStatus CPlainGetInstance(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                    const CMPIObjectPath *op, const char **properties)
{
  struct element *e = elementOf(op);
  (void)mi;
  (void)ctx;
  (void)properties;
  /* A path of another class also ends here, since elementOf returns NULL for it. A get of the link
     is therefore answered with NOT_FOUND, although enumerate lists it. */
  if (!e)
    CMReturnWithChars(broker, CMPI_RC_ERR_NOT_FOUND, "no such element");
  CMReturnInstance(rslt, elementInstance(text(CMGetNameSpace(op, NULL)), e));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainCreateInstance(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                       const CMPIObjectPath *op, const CMPIInstance *inst)
{
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)op;
  (void)inst;
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

static CMPIStatus CPlainModifyInstance(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                       const CMPIObjectPath *op, const CMPIInstance *inst, const char **properties)
{
  struct element *e = elementOf(op);
  CMPIStatus rc = {CMPI_RC_OK, NULL};
  CMPIData d;
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)properties;
  if (!e)
    CMReturnWithChars(broker, CMPI_RC_ERR_NOT_FOUND, "no such element");
  d = CMGetProperty(inst, "ElementName", &rc);
  /* All checks come before the write, so a refused request leaves the element as it was. */
  if (rc.rc != CMPI_RC_OK || d.type != CMPI_string || CMIsNullValue(d))
    CMReturnWithChars(broker, CMPI_RC_ERR_INVALID_PARAMETER, "ElementName (string) needed");
  /* The size limit cuts a long text to fit: of 70 bytes the first 63 are kept. The "%s" format
     keeps percent signs in the client's text from being read as conversions. */
  snprintf(e->elementName, sizeof e->elementName, "%s", CMGetCharPtr(d.value.string));
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainDeleteInstance(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                       const CMPIObjectPath *op)
{
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)op;
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

static CMPIStatus CPlainExecQuery(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                  const CMPIObjectPath *op, const char *query, const char *lang)
{
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)op;
  (void)query;
  (void)lang;
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

/* The macro finds the functions above by the CPlain prefix plus fixed endings, such as
   CPlainGetInstance, so their names cannot be changed freely. The ctx in the hook is the parameter
   of the generated factory. */
CMInstanceMIStub(CPlain, CPlain, broker, keepContext(ctx))

/* ---- association interface ---- */

static CMPIStatus CPlainAssociationCleanup(CMPIAssociationMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
  (void)mi;
  (void)ctx;
  (void)terminating;
  /* The kept context is left alone here, because the instance interface's cleanup owns its
     release. */
  CMReturn(CMPI_RC_OK);
}

static int matches(const char *filter, const char *value)
{
  /* A NULL or empty filter means no restriction; otherwise the names must be equal apart from
     case. */
  return !filter || !*filter || strcasecmp(filter, value) == 0;
}

/* The other end of the link from OP, when the filters let it through:
 * its element and the roles of both ends. */
static const struct element *otherEnd(const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                                      const char *role, const char *resultRole)
{
  const struct element *e = elementOf(op);
  const char *myRole, *otherRole;
  if (!e)
    return NULL;
  /* The role follows from the position in the table, found by comparing addresses. For e2 with
     role "Dependent" and resultRole "Antecedent", myRole is "Dependent" and otherRole
     "Antecedent", so both filters pass and e1 is returned; for e1 the same role gives NULL. */
  myRole = e == &elements[0] ? "Antecedent" : "Dependent";
  otherRole = e == &elements[0] ? "Dependent" : "Antecedent";
  if (!matches(assocClass, LINK) || !matches(resultClass, ELEMENT) || !matches(role, myRole) ||
      !matches(resultRole, otherRole))
    return NULL;
  return e == &elements[0] ? &elements[1] : &elements[0];
}

static CMPIStatus CPlainAssociators(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                    const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                                    const char *role, const char *resultRole, const char **properties)
{
  const struct element *other = otherEnd(op, assocClass, resultClass, role, resultRole);
  (void)mi;
  (void)ctx;
  (void)properties;
  /* When nothing passes the filters, or the element is unknown, the request still succeeds with an
     empty result. */
  if (other)
    CMReturnInstance(rslt, elementInstance(text(CMGetNameSpace(op, NULL)), other));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainAssociatorNames(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                        const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                                        const char *role, const char *resultRole)
{
  const struct element *other = otherEnd(op, assocClass, resultClass, role, resultRole);
  (void)mi;
  (void)ctx;
  if (other)
    CMReturnObjectPath(rslt, elementPath(text(CMGetNameSpace(op, NULL)), other));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainReferences(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                   const CMPIObjectPath *op, const char *resultClass, const char *role,
                                   const char **properties)
{
  (void)mi;
  (void)ctx;
  (void)properties;
  /* In a references request the result class is the association itself, so it goes in as the
     assocClass filter. The NULLs leave the far end unrestricted: resultClass "CPL_Link" gives the
     link, "CPL_Element" gives nothing. */
  if (otherEnd(op, resultClass, NULL, role, NULL))
    CMReturnInstance(rslt, linkInstance(text(CMGetNameSpace(op, NULL))));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainReferenceNames(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                       const CMPIObjectPath *op, const char *resultClass, const char *role)
{
  (void)mi;
  (void)ctx;
  /* The same test as in CPlainReferences, so both operations agree on when the link is found. */
  if (otherEnd(op, resultClass, NULL, role, NULL))
    CMReturnObjectPath(rslt, linkPath(text(CMGetNameSpace(op, NULL))));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMAssociationMIStub(CPlain, CPlain, broker, keepContext(ctx))

/* ---- method interface ---- */

static CMPIStatus CPlainMethodCleanup(CMPIMethodMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
  (void)mi;
  (void)ctx;
  (void)terminating;
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus CPlainInvokeMethod(CMPIMethodMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                     const CMPIObjectPath *op, const char *method, const CMPIArgs *in,
                                     CMPIArgs *out)
{
  CMPIStatus rc = {CMPI_RC_OK, NULL};
  CMPIUint32 ret = 0;
  (void)mi;
  (void)ctx;
  /* The element is resolved before the method name is looked at, so an unknown method on an
     unknown element reports NOT_FOUND. */
  if (!elementOf(op))
    CMReturnWithChars(broker, CMPI_RC_ERR_NOT_FOUND, "no such element");
  if (strcasecmp(method, "Echo") == 0) {
    CMPIData d = CMGetArg(in, "Text", &rc);
    const char *t;
    if (rc.rc != CMPI_RC_OK || d.type != CMPI_string || CMIsNullValue(d))
      CMReturnWithChars(broker, CMPI_RC_ERR_INVALID_PARAMETER, "Text (string) needed");
    t = CMGetCharPtr(d.value.string);
    /* The length counts bytes up to the terminator: "hello world" gives 11. It is both the return
       value and the Length argument. */
    ret = (CMPIUint32)strlen(t);
    CMAddArg(out, "Text", t, CMPI_chars);
    CMAddArg(out, "Length", &ret, CMPI_uint32);
  } else if (strcasecmp(method, "KeptContext") == 0) {
    CMPIData d;
    if (!kept) {
      /* The missing context is reported as the method's return value; the CMPI status of the call
         stays OK. */
      ret = 1;
    } else {
      d = CMGetContextEntry(kept, CMPIInitNameSpace, &rc);
      /* If the context lacks a usable entry, NameSpace is left out and the method still returns 0. */
      if (rc.rc == CMPI_RC_OK && d.type == CMPI_string && !CMIsNullValue(d)) {
        CMPIString *ns = d.value.string;
        CMAddArg(out, "NameSpace", &ns, CMPI_string);
      }
    }
  } else {
    /* The message is just the method name as the client spelled it. */
    CMReturnWithChars(broker, CMPI_RC_ERR_METHOD_NOT_FOUND, method);
  }
  /* The method's return value travels through the result object, apart from the CMPIStatus that
     tells whether the call worked. */
  CMReturnData(rslt, &ret, CMPI_uint32);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMMethodMIStub(CPlain, CPlain, broker, keepContext(ctx))
