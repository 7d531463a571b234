#pragma once

/*  The host interface of the AAX bundle on systems where the AAX SDK is not available.

    The bundle (Vellix.aaxplugin/Contents/<arch>-linux/Vellix.aaxplugin) exports seven
    functions with C linkage under the names the AAX bundle layout expects. A host loads it
    with dlopen, resolves them with dlsym and drives the plug-in through the plain C types
    below; nothing else is exported. This header is the whole contract, shared by the bundle
    and every host that loads it.

    Order of use:
        ACFGetSDKVersion                           any time, checks the interface version
        ACFStartup                                 counted; the first one starts the framework
        ACFRegisterPlugin, ACFRegisterComponent    what the bundle holds and how it looks
        ACFGetClassFactory                         the functions that make and drive instances
        ... instances are created, prepared, processed, saved, restored, destroyed ...
        ACFShutdown                                counted; the last one stops the framework
        ACFCanUnloadNow                            whether dlclose is safe: only once every
                                                   instance is gone and every ACFStartup has
                                                   been matched by an ACFShutdown

    Threads: the thread that makes the first ACFStartup call becomes the framework's message
    thread. Every call except `process`, `setTransport` and `getParameter` must come from that
    thread; `setTransport` comes from the thread that calls `process`, between its calls. The
    host gives it time with `idle` regularly (timers and asynchronous updates of the plug-in
    run there). `process` runs on the host's audio thread; it does not allocate as long as a
    block's MIDI fits the room reserved by `prepare`.

    Every function returns a VellixAAXResult: 0 on success, a negative code otherwise.
    Pointers handed out by the bundle stay valid until the last ACFShutdown.
*/

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Increases whenever a type or function below changes shape. The top 16 bits change when
    something existing changes: a host refuses a bundle whose top bits differ from its own.
    The next 16 bits count additions at the end of the structs: a host uses an addition only
    when the bundle's count is at least the one that brought it. */
#define VELLIX_AAX_INTERFACE_VERSION ((uint64_t) 0x0001000100000000ULL)
#define VELLIX_AAX_INTERFACE_MAJOR(version) ((uint32_t) ((uint64_t) (version) >> 48))
#define VELLIX_AAX_INTERFACE_ADDITIONS(version) ((uint32_t) (((uint64_t) (version) >> 32) & 0xffffu))

/** The count of additions that brought VellixAAXTransport and `setTransport`. */
#define VELLIX_AAX_ADDITIONS_TRANSPORT 1u

typedef int32_t VellixAAXResult;

enum
{
    kVellixAAX_OK = 0,
    kVellixAAX_Error_NotStarted = -1, /**< no ACFStartup is in effect */
    kVellixAAX_Error_InvalidArgument = -2, /**< null pointer, index or value out of range */
    kVellixAAX_Error_UnknownClass = -3, /**< no component with these codes */
    kVellixAAX_Error_UnsupportedLayout = -4, /**< the plug-in refuses this output channel count */
    kVellixAAX_Error_NotPrepared = -5, /**< `process` before `prepare` */
    kVellixAAX_Error_InUse = -6, /**< instances still exist, or the framework still runs */
    kVellixAAX_Error_SizeMismatch = -7, /**< `getState` with a size other than `getStateSize` gave */
    kVellixAAX_Error_Internal = -8 /**< the plug-in failed (an exception, a failed allocation) */
};

/** One host parameter, in the plug-in's own index order. */
typedef struct VellixAAXParameterInfo
{
    const char* identifier; /**< stable across versions; UTF-8 */
    const char* name; /**< UTF-8 */
    float defaultValue; /**< normalised, 0 to 1 */
    int32_t numSteps; /**< 2 or more for stepped parameters, 0 for continuous ones */
} VellixAAXParameterInfo;

typedef struct VellixAAXPluginDefinition
{
    const char* name;
    const char* manufacturer;
    uint32_t manufacturerCode; /**< four characters, the first in the highest byte */
    int32_t numComponents;
} VellixAAXPluginDefinition;

/** One plug-in type of the bundle. */
typedef struct VellixAAXComponentDescription
{
    const char* name;
    const char* manufacturer;
    uint32_t manufacturerCode;
    uint32_t productCode;
    int32_t numOutputLayouts;
    const int32_t* outputChannelCounts; /**< the output channel counts the plug-in accepts */
    const char* midiInputNodeName; /**< null when the plug-in takes no MIDI */
    uint32_t midiInputChannelMask; /**< bit n set: MIDI channel n + 1 is received */
    int32_t numParameters;
    const VellixAAXParameterInfo* parameters;
} VellixAAXComponentDescription;

/** A short MIDI message at a sample offset inside the block it is passed with. */
typedef struct VellixAAXMidiEvent
{
    int32_t sampleOffset;
    uint8_t size; /**< 1 to 3 */
    uint8_t data[3];
} VellixAAXMidiEvent;

/** The host's transport as the plug-in's play head reports it. */
typedef struct VellixAAXTransport
{
    uint32_t structSize; /**< sizeof (VellixAAXTransport) as the host knows it; fields are only ever appended */
    int32_t isPlaying; /**< non-zero while the transport runs */
    double tempo; /**< beats per minute, above 0 */
    int64_t positionInSamples; /**< of the first sample of the next `process` call */
    double positionInQuarterNotes; /**< the same position in quarter notes */
    int32_t timeSignatureNumerator; /**< 1 or more */
    int32_t timeSignatureDenominator; /**< 1 or more */
} VellixAAXTransport;

typedef struct VellixAAXInstance VellixAAXInstance;

/** What ACFGetClassFactory hands out for a component. */
typedef struct VellixAAXClassFactory
{
    VellixAAXResult (*createInstance) (int32_t numOutputChannels, VellixAAXInstance** instance);
    VellixAAXResult (*destroyInstance) (VellixAAXInstance* instance);

    /** Sets the rate and the longest block `process` will be given without splitting. */
    VellixAAXResult (*prepare) (VellixAAXInstance* instance, double sampleRate, int32_t maximumBlockSize);

    /** Renders numSamples into each of the instance's output channels. Events need not be
        sorted; an event outside [0, numSamples) rejects the whole call (the output is then
        cleared). Blocks longer than the prepared maximum are rendered in parts. */
    VellixAAXResult (*process) (VellixAAXInstance* instance,
                                float* const* outputs,
                                int32_t numSamples,
                                const VellixAAXMidiEvent* events,
                                int32_t numEvents);

    /** Normalised values, 0 to 1; `setParameter` clamps into that range. */
    VellixAAXResult (*getParameter) (const VellixAAXInstance* instance, int32_t index, float* value);
    VellixAAXResult (*setParameter) (VellixAAXInstance* instance, int32_t index, float value);

    /** Takes a snapshot of the instance's state and reports its size in bytes;
        `getState` then copies that snapshot into a buffer of exactly that size. */
    VellixAAXResult (*getStateSize) (VellixAAXInstance* instance, int32_t* size);
    VellixAAXResult (*getState) (VellixAAXInstance* instance, void* data, int32_t size);
    VellixAAXResult (*setState) (VellixAAXInstance* instance, const void* data, int32_t size);

    /** Runs the framework's pending message-thread work. */
    VellixAAXResult (*idle) (void);

    /* Present when the bundle's interface additions reach VELLIX_AAX_ADDITIONS_TRANSPORT. */

    /** The transport the following `process` calls report. While it plays, its position
        advances by every block rendered, so a host may set it once per block or only when it
        changes (start, stop, relocation, tempo). Null takes the transport away: the plug-in
        then sees no host position, as before the first call. The fields are copied. */
    VellixAAXResult (*setTransport) (VellixAAXInstance* instance, const VellixAAXTransport* transport);
} VellixAAXClassFactory;

/* The exported entry points, as function pointer types for dlsym. */
typedef VellixAAXResult (*VellixAAXGetSDKVersionFunction) (uint64_t* version);
typedef VellixAAXResult (*VellixAAXStartupFunction) (void);
typedef VellixAAXResult (*VellixAAXShutdownFunction) (void);
typedef VellixAAXResult (*VellixAAXRegisterPluginFunction) (const VellixAAXPluginDefinition** definition);
typedef VellixAAXResult (*VellixAAXRegisterComponentFunction) (int32_t index, const VellixAAXComponentDescription** description);
typedef VellixAAXResult (*VellixAAXGetClassFactoryFunction) (uint32_t manufacturerCode, uint32_t productCode, const VellixAAXClassFactory** factory);
typedef VellixAAXResult (*VellixAAXCanUnloadNowFunction) (void);

#define VELLIX_AAX_GET_SDK_VERSION "ACFGetSDKVersion"
#define VELLIX_AAX_STARTUP "ACFStartup"
#define VELLIX_AAX_SHUTDOWN "ACFShutdown"
#define VELLIX_AAX_REGISTER_PLUGIN "ACFRegisterPlugin"
#define VELLIX_AAX_REGISTER_COMPONENT "ACFRegisterComponent"
#define VELLIX_AAX_GET_CLASS_FACTORY "ACFGetClassFactory"
#define VELLIX_AAX_CAN_UNLOAD_NOW "ACFCanUnloadNow"

#ifdef __cplusplus
}
#endif
