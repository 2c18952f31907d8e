/* CMPI 2.0 data types: scalar types, type codes, value states, return codes,
 * CMPIValue, CMPIData, CMPIStatus and the forward declarations of the
 * encapsulated types and management interfaces. */
#ifndef CMPIDT_H
#define CMPIDT_H

#include "cmpios.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interface versions. A provider may ask for 1.00 by defining CMPI_VERSION
 * as 100 before including these headers; the default is 2.00. Each
 * CMPI_VER_n names a version whose interface is present. */
#define CMPIVersion085 85
#define CMPIVersion086 86
#define CMPIVersion087 87
#define CMPIVersion090 90
#define CMPIVersion100 100
#define CMPIVersion200 200
#if defined(CMPI_VERSION) && CMPI_VERSION == 100
/* CMPI_VER_200 stays undefined on this branch, so code guarded by it drops out, such as the last
   four CMPIPredOp values below. */
#define CMPICurrentVersion CMPIVersion100
#else
#define CMPI_VER_200
/* Reached for a CMPI_VERSION other than 100 as well as for none: defining it as 90 still selects
   200. */
#define CMPICurrentVersion CMPIVersion200
#endif
#define CMPI_VER_100
#define CMPI_VER_90
#define CMPI_VER_87
#define CMPI_VER_86
#define CMPI_VER_85

typedef int CMPIVersion;
/* Unsigned: the count of an empty collection minus 1 wraps to the largest value, so test for zero
   before computing a last index. */
typedef unsigned int CMPICount;

/* Scalar types. */
typedef unsigned char CMPIBoolean;
/* Some of these names are one and the same C type: CMPIChar16 and CMPIUint16 are both unsigned
   short, CMPIBoolean and CMPIUint8 both unsigned char. C++ overloads cannot tell them apart, so a
   CMPIType code has to travel with the value. */
typedef unsigned short CMPIChar16;
typedef unsigned char CMPIUint8;
typedef unsigned short CMPIUint16;
typedef unsigned int CMPIUint32;
typedef unsigned long long CMPIUint64;
/* The sign is spelled out because plain char may be unsigned, and -1 would then read back as 255. */
typedef signed char CMPISint8;
typedef short CMPISint16;
typedef int CMPISint32;
typedef long long CMPISint64;
typedef float CMPIReal32;
typedef double CMPIReal64;

/* Encapsulated types. */
struct _CMPIBroker;
/* Incomplete types are enough here, since this header uses them through pointers; cmpift.h
   completes them with a handle and their function tables. */
struct _CMPIContext;
struct _CMPIResult;
struct _CMPIString;
struct _CMPIArray;
struct _CMPIEnumeration;
struct _CMPIInstance;
struct _CMPIObjectPath;
struct _CMPIArgs;
struct _CMPIDateTime;
struct _CMPISelectExp;
struct _CMPISelectCond;
struct _CMPISubCond;
struct _CMPIPredicate;
struct _CMPIError;
struct _CMPIInstanceMI;
struct _CMPIAssociationMI;
struct _CMPIMethodMI;
struct _CMPIPropertyMI;
struct _CMPIIndicationMI;

typedef struct _CMPIBroker CMPIBroker;
typedef struct _CMPIContext CMPIContext;
typedef struct _CMPIResult CMPIResult;
typedef struct _CMPIString CMPIString;
typedef struct _CMPIArray CMPIArray;
typedef struct _CMPIEnumeration CMPIEnumeration;
typedef struct _CMPIInstance CMPIInstance;
typedef struct _CMPIObjectPath CMPIObjectPath;
typedef struct _CMPIArgs CMPIArgs;
typedef struct _CMPIDateTime CMPIDateTime;
typedef struct _CMPISelectExp CMPISelectExp;
typedef struct _CMPISelectCond CMPISelectCond;
typedef struct _CMPISubCond CMPISubCond;
typedef struct _CMPIPredicate CMPIPredicate;
typedef struct _CMPIError CMPIError;
typedef struct _CMPIInstanceMI CMPIInstanceMI;
typedef struct _CMPIAssociationMI CMPIAssociationMI;
typedef struct _CMPIMethodMI CMPIMethodMI;
typedef struct _CMPIPropertyMI CMPIPropertyMI;
typedef struct _CMPIIndicationMI CMPIIndicationMI;

/* A memory block and its length, held by value in CMPIValue and marked by CMPI_ptr. Nothing in it
   records who frees ptr. */
typedef struct _CMPIValuePtr {
  void *ptr;
  CMPICount length;
} CMPIValuePtr;

/* The members share one storage area and the union does not record which was written, so a
   CMPIType must accompany it. Writing uint8 and reading uint64 picks up bytes that were never set. */
typedef union _CMPIValue {
  CMPIUint64 uint64;
  CMPIUint32 uint32;
  CMPIUint16 uint16;
  CMPIUint8 uint8;
  CMPISint64 sint64;
  CMPISint32 sint32;
  CMPISint16 sint16;
  CMPISint8 sint8;
  CMPIReal64 real64;
  CMPIReal32 real32;
  CMPIBoolean boolean;
  CMPIChar16 char16;

  /* From here to dateTime the members are pointers; copying a CMPIValue copies the pointer and
     leaves both copies referring to the same object. */
  CMPIInstance *inst;
  CMPIObjectPath *ref;
  CMPIArgs *args;
  CMPISelectExp *filter;
  CMPIEnumeration *Enum;
  CMPIArray *array;
  CMPIString *string;
  /* A plain C string, unlike string above, which is an object whose text comes from getCharPtr.
     CMPI_chars and CMPI_string must not be swapped, or text bytes would be used as an object. */
  char *chars;
  CMPIDateTime *dateTime;
  CMPIValuePtr dataPtr;

  /* Second names for the signed and real members above; Int overlays sint32 and adds no storage. */
  CMPISint8 Byte;
  CMPISint16 Short;
  CMPISint32 Int;
  CMPISint64 Long;
  CMPIReal32 Float;
  CMPIReal64 Double;
} CMPIValue;

/* Type codes. */
typedef unsigned short CMPIType;

#define CMPI_null 0

/* A group name is a bit to mask with, not a type of its own: boolean is 2 and char16 is 3, and
   both contain bit 2. CMPI_SIMPLE equals CMPI_boolean, so an equality test would miss char16. */
#define CMPI_SIMPLE (2)
#define CMPI_boolean (2 + 0)
#define CMPI_char16 (2 + 1)

/* The shift by 2 moves the reals to 8 and 12, clear of the two bits used by the simple types. */
#define CMPI_REAL ((2) << 2)
#define CMPI_real32 ((2 + 0) << 2)
#define CMPI_real64 ((2 + 1) << 2)

/* Bit 0x80 marks an integer, 0x40 a signed one, and the next two bits give the width: uint32 is (8
   + 2) << 4 = 0xA0, sint32 is (8 + 6) << 4 = 0xE0. As CMPI_SINT is 0xC0, a signed test needs both
   bits; a non-zero mask result also comes from unsigned types. */
#define CMPI_UINT ((8) << 4)
#define CMPI_SINT ((8 + 4) << 4)
#define CMPI_uint8 ((8 + 0) << 4)
#define CMPI_uint16 ((8 + 1) << 4)
#define CMPI_uint32 ((8 + 2) << 4)
#define CMPI_uint64 ((8 + 3) << 4)
#define CMPI_sint8 ((8 + 4) << 4)
#define CMPI_sint16 ((8 + 5) << 4)
#define CMPI_sint32 ((8 + 6) << 4)
#define CMPI_sint64 ((8 + 7) << 4)
/* Works out to 0xC0, the same as CMPI_SINT. A non-zero mask result means integer: uint16 is 0x90,
   and 0x90 & 0xC0 gives 0x80. */
#define CMPI_INTEGER ((CMPI_UINT | CMPI_SINT))

/* Bit 0x1000 marks this group and the bits below it number the kind, so a single kind needs
   equality: chars 0x1700 contains all the bits of string 0x1600. The group also holds chars, ptr
   and charsptr, which have no function table, so the bit alone does not permit a call through ft. */
#define CMPI_ENC ((16) << 8)
#define CMPI_instance ((16 + 0) << 8)
#define CMPI_ref ((16 + 1) << 8)
#define CMPI_args ((16 + 2) << 8)
#define CMPI_class ((16 + 3) << 8)
#define CMPI_filter ((16 + 4) << 8)
#define CMPI_enumeration ((16 + 5) << 8)
#define CMPI_string ((16 + 6) << 8)
#define CMPI_chars ((16 + 7) << 8)
#define CMPI_dateTime ((16 + 8) << 8)
#define CMPI_ptr ((16 + 9) << 8)
#define CMPI_charsptr ((16 + 10) << 8)

/* Bit 0x2000 lies above the scalar codes, which end at 0x1A00. OR-ing it in makes the array code,
   uint32 0xA0 becoming 0x20A0, and clearing it gives the element type back. */
#define CMPI_ARRAY ((1) << 13)
#define CMPI_SIMPLEA (CMPI_ARRAY | CMPI_SIMPLE)
#define CMPI_booleanA (CMPI_ARRAY | CMPI_boolean)
#define CMPI_char16A (CMPI_ARRAY | CMPI_char16)
#define CMPI_REALA (CMPI_ARRAY | CMPI_REAL)
#define CMPI_real32A (CMPI_ARRAY | CMPI_real32)
#define CMPI_real64A (CMPI_ARRAY | CMPI_real64)
#define CMPI_UINTA (CMPI_ARRAY | CMPI_UINT)
#define CMPI_uint8A (CMPI_ARRAY | CMPI_uint8)
#define CMPI_uint16A (CMPI_ARRAY | CMPI_uint16)
#define CMPI_uint32A (CMPI_ARRAY | CMPI_uint32)
#define CMPI_uint64A (CMPI_ARRAY | CMPI_uint64)
#define CMPI_SINTA (CMPI_ARRAY | CMPI_SINT)
#define CMPI_sint8A (CMPI_ARRAY | CMPI_sint8)
#define CMPI_sint16A (CMPI_ARRAY | CMPI_sint16)
#define CMPI_sint32A (CMPI_ARRAY | CMPI_sint32)
#define CMPI_sint64A (CMPI_ARRAY | CMPI_sint64)
#define CMPI_INTEGERA (CMPI_ARRAY | CMPI_INTEGER)
#define CMPI_ENCA (CMPI_ARRAY | CMPI_ENC)
#define CMPI_stringA (CMPI_ARRAY | CMPI_string)
#define CMPI_charsA (CMPI_ARRAY | CMPI_chars)
#define CMPI_dateTimeA (CMPI_ARRAY | CMPI_dateTime)
#define CMPI_instanceA (CMPI_ARRAY | CMPI_instance)
#define CMPI_refA (CMPI_ARRAY | CMPI_ref)
#define CMPI_charsptrA (CMPI_ARRAY | CMPI_charsptr)

/* Key value types of object paths (CIM-XML key kinds). */
#define CMPI_keyInteger (CMPI_sint64)
/* The key names are aliases, not new codes, so a comparison with CMPI_string matches string keys
   and ordinary strings alike. */
#define CMPI_keyString (CMPI_string)
#define CMPI_keyBoolean (CMPI_boolean)
#define CMPI_keyRef (CMPI_ref)

/* String subtypes: a string combined with the type code it holds. */
#define CMPI_charString (CMPI_string)
/* Works out to 0x16F0: a string whose text is an integer. A mask with CMPI_INTEGER is non-zero
   here too, so test CMPI_ENC before reading a numeric member. */
#define CMPI_integerString (CMPI_string | CMPI_sint64)
#define CMPI_realString (CMPI_string | CMPI_real64)
#define CMPI_numericString (CMPI_string | CMPI_sint64 | CMPI_real64)
#define CMPI_booleanString (CMPI_string | CMPI_boolean)
#define CMPI_dateTimeString (CMPI_string | CMPI_dateTime)
#define CMPI_classNameString (CMPI_string | CMPI_class)
#define CMPI_nameString (CMPI_string | CMPI_charsptr)

/* Java-style names of the numeric types. */
#define CMPI_Byte CMPI_sint8
/* Same values as the sized names; a switch with cases for both CMPI_Int and CMPI_sint32 does not
   compile. */
#define CMPI_Short CMPI_sint16
#define CMPI_Int CMPI_sint32
#define CMPI_Long CMPI_sint64
#define CMPI_Float CMPI_real32
#define CMPI_Double CMPI_real64
#define CMPI_ByteA CMPI_sint8A
#define CMPI_ShortA CMPI_sint16A
#define CMPI_IntA CMPI_sint32A
#define CMPI_LongA CMPI_sint64A
#define CMPI_FloatA CMPI_real32A
#define CMPI_DoubleA CMPI_real64A

/* Value states. */
typedef unsigned short CMPIValueState;
/* Zero, so it can be tested by equality but not by mask. The other states are separate bits and
   can be combined: a key without a value is 0x100 | 0x200 = 0x300. */
#define CMPI_goodValue (0)
#define CMPI_nullValue (1 << 8)
/* Describes the role, not a problem: a key's state differs from CMPI_goodValue although its value
   is usable. */
#define CMPI_keyValue (2 << 8)
#define CMPI_notFound (4 << 8)
#define CMPI_badValue (0x80 << 8)

/* A self-describing value, returned by value from the getters in cmpift.h. Read state first, since
   a null or missing entry has no meaningful value, then let type choose the union member. */
typedef struct _CMPIData {
  CMPIType type;
  CMPIValueState state;
  CMPIValue value;
} CMPIData;

/* A function type, not a pointer type, which is why the tables take CMPIAccessor *. The callback
   supplies the value for a property name, and parm carries the caller's own data to it. */
typedef CMPIData CMPIAccessor(const char *, void *parm);

typedef void *CMPIMsgFileHandle;
/* An alias of void, so the pointer returned by mark is an opaque token to be passed back to
   release. */
typedef void CMPIGcStat;

/* Invocation flags and context entry names. */
typedef unsigned int CMPIFlags;
/* Single bits to be OR-ed: deep inheritance with class origin is 2 | 8 = 10. */
#define CMPI_FLAG_LocalOnly 1
#define CMPI_FLAG_DeepInheritance 2
#define CMPI_FLAG_IncludeQualifiers 4
#define CMPI_FLAG_IncludeClassOrigin 8

/* Names for looking up context entries; a misspelt macro fails to compile, while a misspelt
   literal fails only at run time. */
#define CMPIInvocationFlags "CMPIInvocationFlags"
#define CMPIPrincipal "CMPIPrincipal"
#define CMPIInitNameSpace "CMPIInitNameSpace"
#define CMPIRole "CMPIRole"
#define CMPIAcceptLanguage "CMPIAcceptLanguage"
#define CMPIContentLanguage "CMPIContentLanguage"

/* Broker capabilities (CMPIBrokerFT.brokerCapabilities). */
#define CMPI_MB_Class_0 0x00000001
/* The classes are cumulative: 3 contains the class 0 bit and 7 contains both lower classes. Test
   with (caps & mask) == mask, since a non-zero result for class 2 may come from class 0 alone. */
#define CMPI_MB_Class_1 0x00000003
#define CMPI_MB_Class_2 0x00000007
#define CMPI_MB_Supports_PropertyMI 0x00000100
#define CMPI_MB_Supports_IndicationMI 0x00000200
#define CMPI_MB_Supports_IndicationPolling 0x00000400
#define CMPI_MB_Supports_QueryNormalization 0x00000800
#define CMPI_MB_Supports_Qualifier 0x00001000
/* Contains the qualifier bit 0x1000 as well as 0x2000, so schema support implies qualifier
   support. */
#define CMPI_MB_Supports_Schema 0x00003000
#define CMPI_MB_Supports_MemEnhancements 0x00004000
#define CMPI_MB_Supports_Extended_Error 0x00008000

/* Broker profiles. */
#define CMPI_MB_BasicRead 0x00000001
/* Profiles include what they build on: 0x03 holds the BasicRead bit and 0x47 below is
   InstanceManipulation 0x07 plus 0x40. They are numbered apart from the capabilities above, where
   0x100 has another meaning, so the two sets must not share a word. */
#define CMPI_MB_BasicWrite 0x00000003
#define CMPI_MB_InstanceManipulation 0x00000007
#define CMPI_MB_AssociationTraversal 0x00000009
#define CMPI_MB_QueryExecution 0x00000011
#define CMPI_MB_QueryNormalization 0x00000031
#define CMPI_MB_Indications 0x00000081
#define CMPI_MB_BasicQualifierSupport 0x00000047
#define CMPI_MB_OSEncapsulationSupport 0x00000100

/* Return codes. */
typedef enum _CMPIrc {
  CMPI_RC_OK = 0,
  CMPI_RC_ERR_FAILED = 1,
  CMPI_RC_ERR_ACCESS_DENIED = 2,
  CMPI_RC_ERR_INVALID_NAMESPACE = 3,
  CMPI_RC_ERR_INVALID_PARAMETER = 4,
  CMPI_RC_ERR_INVALID_CLASS = 5,
  CMPI_RC_ERR_NOT_FOUND = 6,
  CMPI_RC_ERR_NOT_SUPPORTED = 7,
  CMPI_RC_ERR_CLASS_HAS_CHILDREN = 8,
  CMPI_RC_ERR_CLASS_HAS_INSTANCES = 9,
  CMPI_RC_ERR_INVALID_SUPERCLASS = 10,
  CMPI_RC_ERR_ALREADY_EXISTS = 11,
  CMPI_RC_ERR_NO_SUCH_PROPERTY = 12,
  CMPI_RC_ERR_TYPE_MISMATCH = 13,
  CMPI_RC_ERR_QUERY_LANGUAGE_NOT_SUPPORTED = 14,
  CMPI_RC_ERR_INVALID_QUERY = 15,
  CMPI_RC_ERR_METHOD_NOT_AVAILABLE = 16,
  CMPI_RC_ERR_METHOD_NOT_FOUND = 17,
  /* This code and the next are non-zero without being errors; a provider's cleanup returns them to
     ask to stay loaded. */
  CMPI_RC_DO_NOT_UNLOAD = 50,
  CMPI_RC_NEVER_UNLOAD = 51,
  CMPI_RC_ERR_INVALID_HANDLE = 60,
  CMPI_RC_ERR_INVALID_DATA_TYPE = 61,
  CMPI_RC_ERROR_SYSTEM = 100,
  CMPI_RC_ERROR = 200
} CMPIrc;

/* rc decides the outcome. msg is optional and may be null even for an error, so check it before
   reading the text. */
typedef struct _CMPIStatus {
  CMPIrc rc;
  CMPIString *msg;
} CMPIStatus;

/* Predicates of select conditions. */
typedef enum _CMPIPredOp {
  CMPI_PredOp_Equals = 1,
  CMPI_PredOp_NotEquals = 2,
  CMPI_PredOp_LessThan = 3,
  CMPI_PredOp_GreaterThanOrEquals = 4,
  CMPI_PredOp_GreaterThan = 5,
  CMPI_PredOp_LessThanOrEquals = 6,
  CMPI_PredOp_Isa = 7,
  CMPI_PredOp_NotIsa = 8,
  CMPI_PredOp_Like = 9,
  CMPI_PredOp_NotLike = 10
#ifdef CMPI_VER_200
  ,
  /* The comma sits inside the guard so that the 1.00 list ends cleanly after CMPI_PredOp_NotLike. */
  CMPI_PredOp_Not_Null = 11,
  CMPI_PredOp_Null = 12,
  CMPI_PredOp_And = 13,
  CMPI_PredOp_Or = 14
#endif
} CMPIPredOp;

/* The numbers do not rank the severities: an error is 1 and a warning 3, so do not filter with <
   or >. */
typedef enum _CMPISeverity {
  CMPI_SEV_ERROR = 1,
  CMPI_SEV_INFO = 2,
  CMPI_SEV_WARNING = 3,
  CMPI_DEV_DEBUG = 4
} CMPISeverity;

/* A separate scale from CMPISeverity: 2 is a warning here but information there. */
typedef enum _CMPILevel {
  CMPI_LEV_INFO = 1,
  CMPI_LEV_WARNING = 2,
  CMPI_LEV_VERBOSE = 3
} CMPILevel;

/* DOC is an OR of AND groups, COD an AND of OR groups; the value tells how to combine the
   subconditions of a CMPISelectCond. */
typedef enum _CMPISelectCondType {
  CMPI_COND_DOC = 0,
  CMPI_COND_COD = 1
} CMPISelectCondType;

/* Extended error (CMPIError) enumerations. */
typedef enum _CMPIErrorType {
  UnknownErrorType = 0,
  /* The actual type is then given as text, through setOtherErrorType and getOtherErrorType. */
  OtherErrorType = 1,
  CommunicationsError = 2,
  QualityOfServiceError = 3,
  SoftwareError = 4,
  HardwareError = 5,
  EnvironmentalError = 6,
  SecurityError = 7,
  Oversubscription_Error = 8,
  UnavailableResourceError = 9,
  UnsupportedOperationError = 10
} CMPIErrorType;

/* Value 1 is not used, so these numbers cannot index a packed table of five entries. */
typedef enum _CMPIErrorSeverity {
  ErrorSevUnknown = 0,
  ErrorSevLow = 2,
  ErrorSevMedium = 3,
  ErrorSevHigh = 4,
  ErrorSevFatal = 5
} CMPIErrorSeverity;

/* The probable causes of an error, as CIM_Error.ProbableCause numbers them. */
typedef enum _CMPIErrorProbableCause {
  /* Enumerators are not scoped: plain names such as Timeout, Smoke and Congestion enter the
     including file's namespace and can clash with its own names or macros. */
  ErrorProbCauseUnknown = 0,
  ErrorProbCauseOther = 1,
  Adapter_Card_Error = 2,
  Application_Subsystem_Failure = 3,
  Bandwidth_Reduced = 4,
  Connection_Establishment_Error = 5,
  Communications_Protocol_Error = 6,
  Communications_Subsystem_Failure = 7,
  ConfigurationCustomization_Error = 8,
  Congestion = 9,
  Corrupt_Data = 10,
  CPU_Cycles_Limit_Exceeded = 11,
  DatasetModem_Error = 12,
  Degraded_Signal = 13,
  DTE_DCE_Interface_Error = 14,
  Enclosure_Door_Open = 15,
  Equipment_Malfunction = 16,
  Excessive_Vibration = 17,
  File_Format_Error = 18,
  Fire_Detected = 19,
  Flood_Detected = 20,
  Framing_Error = 21,
  HVAC_Problem = 22,
  Humidity_Unacceptable = 23,
  IO_Device_Error = 24,
  Input_Device_Error = 25,
  LAN_Error = 26,
  Non_Toxic_Leak_Detected = 27,
  Local_Node_Transmission_Error = 28,
  Loss_of_Frame = 29,
  Loss_of_Signal = 30,
  Material_Supply_Exhausted = 31,
  Multiplexer_Problem = 32,
  Out_of_Memory = 33,
  Output_Device_Error = 34,
  Performance_Degraded = 35,
  Power_Problem = 36,
  Pressure_Unacceptable = 37,
  Processor_Problem = 38,
  Pump_Failure = 39,
  Queue_Size_Exceeded = 40,
  Receive_Failure = 41,
  Receiver_Failure = 42,
  Remote_Node_Transmission_Error = 43,
  Resource_at_or_Nearing_Capacity = 44,
  Response_Time_Excessive = 45,
  Retransmission_Rate_Excessive = 46,
  Software_Error = 47,
  Software_Program_Abnormally_Terminated = 48,
  Software_Program_Error = 49,
  Storage_Capacity_Problem = 50,
  Temperature_Unacceptable = 51,
  Threshold_Crossed = 52,
  Timing_Problem = 53,
  Toxic_Leak_Detected = 54,
  Transmit_Failure = 55,
  Transmitter_Failure = 56,
  Underlying_Resource_Unavailable = 57,
  Version_Mismatch = 58,
  Previous_Alert_Cleared = 59,
  Login_Attempts_Failed = 60,
  Software_Virus_Detected = 61,
  Hardware_Security_Breached = 62,
  Denial_of_Service_Detected = 63,
  Security_Credential_Mismatch = 64,
  Unauthorized_Access = 65,
  Alarm_Received = 66,
  Loss_of_Pointer = 67,
  Payload_Mismatch = 68,
  Transmission_Error = 69,
  Excessive_Error_Rate = 70,
  Trace_Problem = 71,
  Element_Unavailable = 72,
  Element_Missing = 73,
  Loss_of_Multi_Frame = 74,
  Broadcast_Channel_Failure = 75,
  Invalid_Message_Received = 76,
  Routing_Failure = 77,
  Backplane_Failure = 78,
  Identifier_Duplication = 79,
  Protection_Path_Failure = 80,
  Sync_Loss_or_Mismatch = 81,
  Terminal_Problem = 82,
  Real_Time_Clock_Failure = 83,
  Antenna_Failure = 84,
  Battery_Charging_Failure = 85,
  Disk_Failure = 86,
  Frequency_Hopping_Failure = 87,
  Loss_of_Redundancy = 88,
  Power_Supply_Failure = 89,
  Signal_Quality_Problem = 90,
  Battery_Discharging = 91,
  Battery_Failure = 92,
  Commercial_Power_Problem = 93,
  Fan_Failure = 94,
  Engine_Failure = 95,
  Sensor_Failure = 96,
  Fuse_Failure = 97,
  Generator_Failure = 98,
  Low_Battery = 99,
  Low_Fuel = 100,
  Low_Water = 101,
  Explosive_Gas = 102,
  High_Winds = 103,
  Ice_Buildup = 104,
  Smoke = 105,
  Memory_Mismatch = 106,
  Out_of_CPU_Cycles = 107,
  Software_Environment_Problem = 108,
  Software_Download_Failure = 109,
  Element_Reinitialized = 110,
  Timeout = 111,
  Logging_Problems = 112,
  Leak_Detected_113 = 113,
  Protection_Mechanism_Failure = 114,
  Protecting_Resource_Failure = 115,
  Database_Inconsistency = 116,
  Authentication_Failure = 117,
  Breach_of_Confidentiality = 118,
  Cable_Tamper = 119,
  Delayed_Information = 120,
  Duplicate_Information = 121,
  Information_Missing = 122,
  Information_Modification = 123,
  Information_Out_of_Sequence = 124,
  Key_Expired = 125,
  Non_Repudiation_Failure = 126,
  Out_of_Hours_Activity = 127,
  Out_of_Service = 128,
  Procedural_Error = 129,
  Unexpected_Information = 130,
} CMPIErrorProbableCause;

typedef enum _CMPIErrorSrcFormat {
  CMPIErrSrcUnknown = 0,
  CMPIErrSrcOther = 1,
  CIMObjectHandle = 2
} CMPIErrorSrcFormat;

#ifdef __cplusplus
}
#endif

#endif /* CMPIDT_H */
