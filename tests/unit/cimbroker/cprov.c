/* A tiny provider written in C against the CMPI header alone, for testing
 * cimbroker without the C++ wrapper. One library serves two provider names:
 * "CProvA" and "CProvB"; any other name is refused. */
#include <string.h>
#include <strings.h>

#include "cmpimacs.h"

/* Serves a small fixed object model in this one namespace: three CP_Element instances, the CP_Link
   between e1 and e2, and one CP_AutoStart and one CPB_Status instance per provider. The factories
   at the end bind a provider name to its entry in states and hand out function tables whose hdl
   points at that entry. Each call then builds its paths and instances afresh from the entry,
   through the broker stored there, so a factory must have run before any other function.
   PerformWork goes the other way and calls back into the broker. */
#define NS "root/orvq"

/* All that a provider remembers between calls. The instance, association and method interfaces of
   one name share one entry, so what modifyInst or PostStatus writes is what a later get or
   enumerate reads. */
struct state {
  const char *name;
  const CMPIBroker *broker;
  unsigned passes;
  char lastClass[64];
  CMPIUint16 lastStatus;
  CMPIUint32 hypervisorCount;
  char text[64];
  CMPIUint32 namedFactory; /* 1 when the method interface came from CProvA_Create_MethodMI */
};

/* The order matters: performWork recognises CProvA by its address, &states[0], and the interface
   arrays below use the same indexes. The broker stays NULL until bind fills it in. */
static struct state states[2] = {{"CProvA", NULL, 0, "", 0, 0, "first", 0}, {"CProvB", NULL, 0, "", 0, 0, "first", 0}};

/* Gives NULL for a NULL name as well as for an unknown one, and bind turns both into a refusal. */
static struct state *stateFor(const char *name)
{
  int i;
  for (i = 0; i < 2; ++i)
    if (name && strcmp(name, states[i].name) == 0)
      return &states[i];
  return NULL;
}

/* Never gives NULL, so callers can pass the result straight to strcmp. */
static const char *cls(const CMPIObjectPath *op)
{
  CMPIString *s = op->ft->getClassName(op, NULL);
  return s ? CMGetCharPtr(s) : "";
}

/* A missing key, a key that is not a string and a null string all end in an empty text rather than
   NULL, so callers can compare the result without checking a status. */
static const char *keyText(const CMPIObjectPath *op, const char *key)
{
  CMPIStatus rc;
  CMPIData d = op->ft->getKey(op, key, &rc);
  if (rc.rc != CMPI_RC_OK || d.type != CMPI_string || !d.value.string)
    return "";
  return CMGetCharPtr(d.value.string);
}

/* A CMPI_chars value is handed over as the text itself. */
static void setChars(const CMPIInstance *inst, const char *name, const char *text)
{
  inst->ft->setProperty(inst, name, (const CMPIValue *)text, CMPI_chars);
}

/* Takes the union by value so that callers can write a compound literal in place. The member they
   fill must agree with TYPE, since nothing here checks it. */
static void setValue(const CMPIInstance *inst, const char *name, CMPIValue v, CMPIType type)
{
  inst->ft->setProperty(inst, name, &v, type);
}

/* An instance of CLS keyed by KEY alone, with KEY also set as a property. */
static CMPIInstance *keyedInstance(struct state *s, const char *cls, const char *key, const char *value)
{
  /* The key goes into the path before the instance is made from it, so that the instance's own
     path already carries it. */
  CMPIObjectPath *op = CMNewObjectPath(s->broker, NS, cls, NULL);
  CMPIInstance *inst;
  op->ft->addKey(op, key, (const CMPIValue *)value, CMPI_chars);
  inst = CMNewInstance(s->broker, op, NULL);
  setChars(inst, key, value);
  return inst;
}

/* The complete set of elements. Enumeration follows this order, and the tests rely on e1 coming
   first and e2 second. */
static const char *const elementNames[3] = {"e1", "e2", "e3"};

static int isElementName(const char *name)
{
  int i;
  for (i = 0; i < 3; ++i)
    if (strcmp(name, elementNames[i]) == 0)
      return 1;
  return 0;
}

/* The one place where an element's path is built. Enumerated names, the Owner property and both
   ends of CP_Link come from here, so they agree on the same two keys. */
static CMPIObjectPath *elementPath(struct state *s, const char *name)
{
  CMPIObjectPath *op = CMNewObjectPath(s->broker, NS, "CP_Element", NULL);
  op->ft->addKey(op, "CreationClassName", (const CMPIValue *)"CP_Element", CMPI_chars);
  op->ft->addKey(op, "Name", (const CMPIValue *)name, CMPI_chars);
  return op;
}

/* Sets one property for each CMPI type under test, with values that show a wrong conversion: 1 <<
   40 does not fit in 32 bits, -32 needs its sign, and 1.5 is exact in both float and double, so it
   can be compared for equality. */
static CMPIInstance *element(struct state *s, const char *name)
{
  CMPIObjectPath *op = elementPath(s, name);
  CMPIInstance *inst = CMNewInstance(s->broker, op, NULL);
  CMPIValue v;
  CMPIArray *arr;
  setChars(inst, "CreationClassName", "CP_Element");
  setChars(inst, "Name", name);
  setValue(inst, "U8", (CMPIValue){.uint8 = 8}, CMPI_uint8);
  setValue(inst, "U16", (CMPIValue){.uint16 = 16}, CMPI_uint16);
  setValue(inst, "U32", (CMPIValue){.uint32 = 32}, CMPI_uint32);
  setValue(inst, "U64", (CMPIValue){.uint64 = 1ULL << 40}, CMPI_uint64);
  setValue(inst, "S32", (CMPIValue){.sint32 = -32}, CMPI_sint32);
  setValue(inst, "R32", (CMPIValue){.real32 = 1.5f}, CMPI_real32);
  setValue(inst, "Flag", (CMPIValue){.boolean = 1}, CMPI_boolean);
  /* Only e2 shows the stored text, because it is the only element modifyInst lets a client change.
     The others report a constant. */
  setChars(inst, "Text", strcmp(name, "e2") == 0 ? s->text : "fixed");
  v.dateTime = s->broker->eft->newDateTimeFromChars(s->broker, "20240101120000.000000+000", NULL);
  inst->ft->setProperty(inst, "When", &v, CMPI_dateTime);
  arr = CMNewArray(s->broker, 2, CMPI_uint16, NULL);
  v.uint16 = 2;
  arr->ft->setElementAt(arr, 0, &v, CMPI_uint16);
  v.uint16 = 6;
  arr->ft->setElementAt(arr, 1, &v, CMPI_uint16);
  v.array = arr;
  inst->ft->setProperty(inst, "Codes", &v, CMPI_uint16A);
  /* The array has two slots but only index 0 is filled. Slot 1 stays null, which is how the tests
     see a null inside an array: "a", then null. */
  arr = CMNewArray(s->broker, 2, CMPI_string, NULL);
  arr->ft->setElementAt(arr, 0, (const CMPIValue *)"a", CMPI_chars);
  v.array = arr;
  inst->ft->setProperty(inst, "Names", &v, CMPI_stringA);
  /* Owner names e1 for every element, e1 included. It is a path and not an instance, so building
     e1 does not recurse. */
  v.ref = elementPath(s, "e1");
  inst->ft->setProperty(inst, "Owner", &v, CMPI_ref);
  return inst;
}

/* The link has no name of its own: its identity is the pair of references, which are therefore
   added as keys of type CMPI_ref. */
static CMPIObjectPath *linkPath(struct state *s)
{
  CMPIObjectPath *op = CMNewObjectPath(s->broker, NS, "CP_Link", NULL);
  CMPIValue v;
  v.ref = elementPath(s, "e1");
  op->ft->addKey(op, "Antecedent", &v, CMPI_ref);
  v.ref = elementPath(s, "e2");
  op->ft->addKey(op, "Dependent", &v, CMPI_ref);
  return op;
}

/* Shows what PostStatus last stored in this provider's state, together with its count of
   PerformWork passes. Before the first post it shows the initial values from states. */
static CMPIInstance *statusInstance(struct state *s)
{
  CMPIInstance *inst = keyedInstance(s, "CPB_Status", "Name", "status");
  setChars(inst, "LastClass", s->lastClass);
  setValue(inst, "LastStatus", (CMPIValue){.uint16 = s->lastStatus}, CMPI_uint16);
  setValue(inst, "HypervisorCount", (CMPIValue){.uint32 = s->hypervisorCount}, CMPI_uint32);
  setValue(inst, "Passes", (CMPIValue){.uint32 = s->passes}, CMPI_uint32);
  return inst;
}

/* The schedule for periodic PerformWork calls: the key carries the provider's name, the poll
   interval is 1 and the stagger 0, so passes come quickly enough for a test to count. */
static CMPIInstance *autostart(struct state *s)
{
  CMPIInstance *inst = keyedInstance(s, "CP_AutoStart", "ProviderName", s->name);
  setChars(inst, "WorkerMethodNameSpace", NS);
  setValue(inst, "WorkerPollInterval", (CMPIValue){.uint16 = 1}, CMPI_uint16);
  setValue(inst, "WorkerPollIntervalStagger", (CMPIValue){.uint16 = 0}, CMPI_uint16);
  return inst;
}

/* ---- instance interface ---- */

static CMPIStatus cleanup(void *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
  (void)mi;
  (void)ctx;
  (void)terminating;
  /* Nothing is released here, because the interface structures and the states are static. Counters
     and stored text keep their values after a cleanup. */
  CMReturn(CMPI_RC_OK);
}

/* A thin adapter: each function table wants its own MI pointer type, while cleanup takes any of
   them as void *. */
static CMPIStatus instCleanup(CMPIInstanceMI *mi, const CMPIContext *ctx, CMPIBoolean t) { return cleanup(mi, ctx, t); }

/* Shared by enumNames (names = 1) and enumInst (names = 0). The class alone selects the result,
   whichever provider is asked, so it is the broker's routing that decides whose state is shown. */
static CMPIStatus enumerate(struct state *s, const CMPIResult *rslt, const CMPIObjectPath *op, int names)
{
  const char *c = cls(op);
  CMPIInstance *(*single)(struct state *) = NULL;
  if (strcmp(c, "CP_AutoStart") == 0)
    single = autostart;
  else if (strcmp(c, "CPB_Status") == 0)
    single = statusInstance;
  if (strcmp(c, "CP_Element") == 0) {
    int i;
    for (i = 0; i < 3; ++i) {
      if (names)
        CMReturnObjectPath(rslt, elementPath(s, elementNames[i]));
      else
        CMReturnInstance(rslt, element(s, elementNames[i]));
    }
  } else if (single) {
    /* For a names request the whole instance is still built and only its path is returned, so
       names and instances cannot disagree about the key. */
    CMPIInstance *a = single(s);
    if (names)
      CMReturnObjectPath(rslt, a->ft->getObjectPath(a, NULL));
    else
      CMReturnInstance(rslt, a);
  } else {
    /* Leaves before CMReturnDone: an unknown class is reported by the status alone, with no
       results. */
    CMReturnWithChars(s->broker, CMPI_RC_ERR_INVALID_CLASS, "unknown class");
  }
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus enumNames(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                            const CMPIObjectPath *op)
{
  (void)ctx;
  return enumerate((struct state *)mi->hdl, rslt, op, 1);
}

static CMPIStatus enumInst(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                           const CMPIObjectPath *op, const char **props)
{
  (void)ctx;
  (void)props;
  return enumerate((struct state *)mi->hdl, rslt, op, 0);
}

static CMPIStatus getInst(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                          const CMPIObjectPath *op, const char **props)
{
  struct state *s = (struct state *)mi->hdl;
  const char *name = keyText(op, "Name");
  (void)ctx;
  (void)props;
  /* Class and name must both match. Name=e9 fails isElementName, fails the class test below and
     ends as CMPI_RC_ERR_NOT_FOUND. */
  if (strcmp(cls(op), "CP_Element") == 0 && isElementName(name)) {
    CMReturnInstance(rslt, element(s, name));
    CMReturnDone(rslt);
    CMReturn(CMPI_RC_OK);
  }
  /* There is one status instance per provider, so the Name key is not looked at. */
  if (strcmp(cls(op), "CPB_Status") == 0) {
    CMReturnInstance(rslt, statusInstance(s));
    CMReturnDone(rslt);
    CMReturn(CMPI_RC_OK);
  }
  CMReturnWithChars(s->broker, CMPI_RC_ERR_NOT_FOUND, "no such element");
}

static CMPIStatus createInst(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                             const CMPIObjectPath *op, const CMPIInstance *inst)
{
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)op;
  (void)inst;
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

static CMPIStatus modifyInst(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                             const CMPIObjectPath *op, const CMPIInstance *inst, const char **props)
{
  struct state *s = (struct state *)mi->hdl;
  CMPIStatus rc;
  CMPIData d;
  (void)ctx;
  (void)rslt;
  (void)props;
  if (strcmp(keyText(op, "Name"), "e2") != 0)
    CMReturnWithChars(s->broker, CMPI_RC_ERR_NOT_FOUND, "only e2 is writable");
  /* A property that is absent and one that is not a string get the same answer. With Text=uint16:5
     the type is CMPI_uint16, the status is a type mismatch and the stored text stays as it was. */
  d = inst->ft->getProperty(inst, "Text", &rc);
  if (rc.rc != CMPI_RC_OK || d.type != CMPI_string || !d.value.string)
    CMReturnWithChars(s->broker, CMPI_RC_ERR_TYPE_MISMATCH, "Text must be a string");
  /* strncpy adds no terminator when the source fills the count, so the last byte is set by hand.
     The buffer has 64 bytes, so at most 63 characters are kept. */
  strncpy(s->text, CMGetCharPtr(d.value.string), sizeof s->text - 1);
  s->text[sizeof s->text - 1] = 0;
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus deleteInst(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                             const CMPIObjectPath *op)
{
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)op;
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

static CMPIStatus execQuery(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                            const CMPIObjectPath *op, const char *q, const char *l)
{
  (void)mi;
  (void)ctx;
  (void)rslt;
  (void)op;
  (void)q;
  (void)l;
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

/* The initializer is positional and must follow the member order of CMPIInstanceMIFT, where the
   names function comes before the instances function. */
static const CMPIInstanceMIFT instFT = {CMPICurrentVersion, CMPICurrentVersion, "cprov", instCleanup, enumNames,
                                        enumInst, getInst, createInst, modifyInst, deleteInst, execQuery};

/* ---- association interface: CP_Link joins e1 (Antecedent) to e2 (Dependent) ---- */

static CMPIStatus assocCleanup(CMPIAssociationMI *mi, const CMPIContext *ctx, CMPIBoolean t)
{
  return cleanup(mi, ctx, t);
}

/* Which end SOURCE is ("Antecedent" or "Dependent"), or NULL. */
static const char *endOf(const CMPIObjectPath *op)
{
  const char *name = keyText(op, "Name");
  if (strcmp(cls(op), "CP_Element") != 0)
    return NULL;
  if (strcmp(name, "e1") == 0)
    return "Antecedent";
  if (strcmp(name, "e2") == 0)
    return "Dependent";
  return NULL;
}

/* Tells whether an optional filter lets VALUE through: NULL or empty accepts everything. CIM names
   ignore case, hence strcasecmp. Only the exact name matches, so a superclass of CP_Link would
   not. */
static int passes(const char *filter, const char *value)
{
  return !filter || !*filter || strcasecmp(filter, value) == 0;
}

/* Answers all four association calls. REFS selects the link itself instead of the element at its
   far end, and NAMES selects paths instead of instances. A source that is not on the link, or a
   filter that does not match, gives an empty result with an OK status, not an error. */
static CMPIStatus walk(struct state *s, const CMPIResult *rslt, const CMPIObjectPath *op, const char *assocClass,
                       const char *resultClass, const char *role, const char *resultRole, int refs, int names)
{
  const char *end = endOf(op);
  /* ROLE is the end the source plays. From e1 the end is Antecedent, so role=Dependent stops here
     and nothing is returned. */
  if (end && passes(assocClass, "CP_Link") && passes(role, end)) {
    /* The far end, which RESULTROLE is compared with. Starting from e2 (Dependent), other is
       Antecedent and otherName is e1. */
    const char *other = strcmp(end, "Antecedent") == 0 ? "Dependent" : "Antecedent";
    const char *otherName = strcmp(end, "Antecedent") == 0 ? "e2" : "e1";
    if (refs) {
      if (names) {
        CMReturnObjectPath(rslt, linkPath(s));
      } else {
        /* The two references are keys in the path and are set again as properties, because clients
           read them from the instance's property list. */
        CMPIObjectPath *lp = linkPath(s);
        CMPIInstance *li = CMNewInstance(s->broker, lp, NULL);
        CMPIValue v;
        v.ref = elementPath(s, "e1");
        li->ft->setProperty(li, "Antecedent", &v, CMPI_ref);
        v.ref = elementPath(s, "e2");
        li->ft->setProperty(li, "Dependent", &v, CMPI_ref);
        CMReturnInstance(rslt, li);
      }
    } else if (passes(resultClass, "CP_Element") && passes(resultRole, other)) {
      if (names)
        CMReturnObjectPath(rslt, elementPath(s, otherName));
      else
        CMReturnInstance(rslt, element(s, otherName));
    }
  }
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static CMPIStatus associators(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                              const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                              const char *role, const char *resultRole, const char **props)
{
  (void)ctx;
  (void)props;
  return walk((struct state *)mi->hdl, rslt, op, assocClass, resultClass, role, resultRole, 0, 0);
}

static CMPIStatus associatorNames(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                  const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                                  const char *role, const char *resultRole)
{
  (void)ctx;
  return walk((struct state *)mi->hdl, rslt, op, assocClass, resultClass, role, resultRole, 0, 1);
}

static CMPIStatus references(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                             const CMPIObjectPath *op, const char *resultClass, const char *role, const char **props)
{
  (void)ctx;
  (void)props;
  /* For reference calls the result class is the association's class, so it goes into walk's
     ASSOCCLASS place. The two filters that concern the far element are passed as NULL. */
  return walk((struct state *)mi->hdl, rslt, op, resultClass, NULL, role, NULL, 1, 0);
}

static CMPIStatus referenceNames(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                 const CMPIObjectPath *op, const char *resultClass, const char *role)
{
  (void)ctx;
  return walk((struct state *)mi->hdl, rslt, op, resultClass, NULL, role, NULL, 1, 1);
}

/* Here the instance functions come before the names functions, the reverse of the instance table
   above. The order is that of CMPIAssociationMIFT. */
static const CMPIAssociationMIFT assocFT = {CMPICurrentVersion, CMPICurrentVersion, "cprov", assocCleanup,
                                            associators, associatorNames, references, referenceNames};

/* ---- method interface ---- */

static CMPIStatus methodCleanup(CMPIMethodMI *mi, const CMPIContext *ctx, CMPIBoolean t) { return cleanup(mi, ctx, t); }

/* Reports its outcome through *RET while the status stays OK: 0 for success, 2 when the indication
   was not delivered, 3 when the post to the other provider failed. A 3 replaces a 2. */
static CMPIStatus performWork(struct state *s, const CMPIContext *ctx, CMPIUint32 *ret)
{
  const CMPIBroker *b = s->broker;
  CMPIStatus rc = {CMPI_RC_OK, NULL};
  CMPIObjectPath *ind = CMNewObjectPath(b, NS, "CP_Indication", NULL);
  CMPIInstance *ii = CMNewInstance(b, ind, NULL);
  CMPIValue v;
  /* Counted before the indication is filled in, so the first one carries PassCount 1. */
  ++s->passes;
  setValue(ii, "PassCount", (CMPIValue){.uint32 = s->passes}, CMPI_uint32);
  setChars(ii, "From", s->name);
  /* *ret must be taken from this status at once, because the upcalls below reuse rc. */
  rc = b->bft->deliverIndication(b, ctx, NS, ii);
  *ret = rc.rc == CMPI_RC_OK ? 0 : 2;
  /* Only CProvA goes on to make upcalls. CPB_Status is served by CProvB in the tests, so the post
     crosses from one provider to the other through the broker. */
  if (s == &states[0]) {
    /* Post a status to the other provider's class and count the hypervisor's
       software identities. */
    CMPIObjectPath *target = CMNewObjectPath(b, NS, "CPB_Status", NULL);
    CMPIObjectPath *hv = CMNewObjectPath(b, "root/cimv2", "VMware_HypervisorSoftwareIdentity", NULL);
    CMPIArgs *in = CMNewArgs(b, NULL);
    CMPIArgs *out = CMNewArgs(b, NULL);
    CMPIEnumeration *en;
    CMPIData d;
    CMPICount count = 0;
    en = b->bft->enumerateInstances(b, ctx, hv, NULL, &rc);
    while (rc.rc == CMPI_RC_OK && en && en->ft->hasNext(en, NULL)) {
      /* The element itself is discarded; the call is needed to move the enumeration on, or the
         loop would not end. */
      en->ft->getNext(en, NULL);
      ++count;
    }
    in->ft->addArg(in, "ClassName", (const CMPIValue *)"CP_Element", CMPI_chars);
    v.uint16 = 6;
    in->ft->addArg(in, "Status", &v, CMPI_uint16);
    v.uint32 = count;
    in->ft->addArg(in, "HypervisorCount", &v, CMPI_uint32);
    /* Three things must hold for the post to count as done: an OK status, a uint32 return value,
       and that value being 0, which is what PostStatus returns. */
    d = b->bft->invokeMethod(b, ctx, target, "PostStatus", in, out, &rc);
    if (rc.rc != CMPI_RC_OK || d.type != CMPI_uint32 || d.value.uint32 != 0)
      *ret = 3;
  }
  CMReturn(CMPI_RC_OK);
}

/* Each branch leaves its uint32 result in v, and the common tail sends it. Method names are
   compared without case, as CIM names are, and the object path is ignored, so any path routed to
   this provider will do. */
static CMPIStatus invokeMethod(CMPIMethodMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                               const CMPIObjectPath *op, const char *method, const CMPIArgs *in, CMPIArgs *out)
{
  struct state *s = (struct state *)mi->hdl;
  CMPIValue v;
  CMPIStatus rc = {CMPI_RC_OK, NULL};
  (void)op;
  if (strcasecmp(method, "Echo") == 0) {
    CMPICount n = in->ft->getArgCount(in, NULL), i;
    for (i = 0; i < n; ++i) {
      CMPIString *name = NULL;
      CMPIData d = in->ft->getArgAt(in, i, &name, NULL);
      /* A null argument is passed on as a NULL pointer with its type kept, since the value of a
         null CMPIData means nothing. Echo then returns the number of arguments, 11 for A to K. */
      out->ft->addArg(out, CMGetCharPtr(name), (d.state & CMPI_nullValue) ? NULL : &d.value, d.type);
    }
    v.uint32 = n;
  } else if (strcasecmp(method, "HowMade") == 0) {
    v.uint32 = s->namedFactory;
  } else if (strcasecmp(method, "PerformWork") == 0) {
    rc = performWork(s, ctx, &v.uint32);
    if (rc.rc != CMPI_RC_OK)
      return rc;
  } else if (strcasecmp(method, "PostStatus") == 0) {
    CMPIData c = in->ft->getArg(in, "ClassName", NULL);
    CMPIData st = in->ft->getArg(in, "Status", NULL);
    if (c.type != CMPI_string || st.type != CMPI_uint16)
      CMReturnWithChars(s->broker, CMPI_RC_ERR_INVALID_PARAMETER, "ClassName (string) and Status (uint16) needed");
    strncpy(s->lastClass, CMGetCharPtr(c.value.string), sizeof s->lastClass - 1);
    s->lastClass[sizeof s->lastClass - 1] = 0;
    s->lastStatus = st.value.uint16;
    /* Optional: without a uint32 HypervisorCount the earlier number is kept, while class and
       status are still updated. */
    st = in->ft->getArg(in, "HypervisorCount", NULL);
    if (st.type == CMPI_uint32)
      s->hypervisorCount = st.value.uint32;
    v.uint32 = 0;
  } else {
    CMReturnWithChars(s->broker, CMPI_RC_ERR_METHOD_NOT_FOUND, method);
  }
  CMReturnData(rslt, &v, CMPI_uint32);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

static const CMPIMethodMIFT methodFT = {CMPICurrentVersion, CMPICurrentVersion, "cprov", methodCleanup, invokeMethod};

/* ---- factories ---- */

static CMPIInstanceMI instMI[2] = {{&states[0], &instFT}, {&states[1], &instFT}};
/* Index i in each of these arrays must refer to states[i], because the factories use the one index
   from bind for all of them. */
static CMPIAssociationMI assocMI[2] = {{&states[0], &assocFT}, {&states[1], &assocFT}};
static CMPIMethodMI methodMI[2] = {{&states[0], &methodFT}, {&states[1], &methodFT}};

/* The index of provider NAME, now using broker B, or -1 for another name;
 * *RC tells which. */
static int bind(const CMPIBroker *b, const char *name, CMPIStatus *rc)
{
  /* Every factory call passes through here, so the interfaces of one provider share the broker
     given most recently. */
  struct state *s = stateFor(name);
  if (!s) {
    CMSetStatusWithChars(b, rc, CMPI_RC_ERR_NOT_FOUND, "no such provider in cprov");
    return -1;
  }
  CMSetStatus(rc, CMPI_RC_OK);
  s->broker = b;
  /* Pointer difference gives the index: 0 for CProvA, 1 for CProvB. */
  return (int)(s - states);
}

CMPI_EXTERN_C CMPIInstanceMI *_Generic_Create_InstanceMI(const CMPIBroker *b, const CMPIContext *ctx,
                                                         const char *name, CMPIStatus *rc)
{
  int i = bind(b, name, rc);
  (void)ctx;
  return i < 0 ? NULL : &instMI[i];
}

CMPI_EXTERN_C CMPIAssociationMI *_Generic_Create_AssociationMI(const CMPIBroker *b, const CMPIContext *ctx,
                                                               const char *name, CMPIStatus *rc)
{
  int i = bind(b, name, rc);
  (void)ctx;
  return i < 0 ? NULL : &assocMI[i];
}

CMPI_EXTERN_C CMPIMethodMI *_Generic_Create_MethodMI(const CMPIBroker *b, const CMPIContext *ctx, const char *name,
                                                     CMPIStatus *rc)
{
  int i = bind(b, name, rc);
  (void)ctx;
  if (i < 0)
    return NULL;
  /* Set on each creation, so HowMade reports the factory that ran last for this provider. */
  states[i].namedFactory = 0;
  return &methodMI[i];
}

/* CProvA's method interface also has the provider-named factory, which a
 * broker uses in preference to the generic one. */
CMPI_EXTERN_C CMPIMethodMI *CProvA_Create_MethodMI(const CMPIBroker *b, const CMPIContext *ctx, CMPIStatus *rc)
{
  /* The name is a constant found in states, so the index is not tested for -1 as it is in the
     generic factories. */
  int i = bind(b, "CProvA", rc);
  (void)ctx;
  states[i].namedFactory = 1;
  return &methodMI[i];
}
