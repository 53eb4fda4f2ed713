/*
 * Prints the events of a recording as the sonatrix control raises them: a
 * host in plain C, with the header-only C view (sonatrix/sonatrix.h), as a
 * host in another language sees the control through its C foreign-function
 * interface. It links nothing of the library and no Qt: it opens the
 * library with dlopen() and finds every entry with dlsym().
 *
 *   sonatrix-c-host [--seconds N] RECORDING
 *
 * Ends once the recording has downloaded and played N seconds (3 by
 * default) or to its end; exit status 0 then, 1 on a failure, 2 for a usage
 * error, 3 when a minute went by. SONATRIX_LIBRARY names another library
 * than the one it was built for. Headless: SDL_AUDIODRIVER=dummy, and
 * without a display the library's Qt application draws offscreen.
 */

#include <sonatrix/sonatrix.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef SONATRIX_LIBRARY_PATH
#define SONATRIX_LIBRARY_PATH "libsonatrix.so.2"
#endif

/* The library's entries this host calls. */
struct Library {
    SonatrixGetClassObjectFn getClassObject;
    SonatrixCreateApplicationFn createApplication;
    SonatrixDestroyApplicationFn destroyApplication;
    SonatrixRunEventsFn runEvents;
    SonatrixQuitEventsFn quitEvents;
    SonatrixInvokeFn invoke;
    SonatrixAdviseFn advise;
    SonatrixUnadviseFn unadvise;
};

/* What the event callback learns, for the wait in main(). */
struct Progress {
    const struct Library* library;
    SonatrixUnknown* control;
    int seconds;
    int downloaded;
    int played;
    int done;
    char shownSecond[32];
};

static int fail(const char* what, SonatrixResult hr)
{
    fprintf(stderr, "sonatrix-c-host: %s failed: 0x%08X\n", what, (unsigned)hr);
    return 1;
}

/* dlsym() hands back an object pointer; POSIX lets it be read as a
 * function pointer through memcpy. */
static int entry(void* handle, const char* name, void* function, size_t size)
{
    void* found = dlsym(handle, name);
    if (!found) {
        fprintf(stderr, "sonatrix-c-host: the library has no %s\n", name);
        return 0;
    }
    memcpy(function, &found, size);
    return 1;
}

static int openLibrary(struct Library* library)
{
    const char* path = getenv("SONATRIX_LIBRARY");
    void* handle = dlopen(path && *path ? path : SONATRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        fprintf(stderr, "sonatrix-c-host: %s\n", dlerror());
        return 0;
    }
    return entry(handle, SONATRIX_GET_CLASS_OBJECT, &library->getClassObject, sizeof library->getClassObject)
        && entry(handle, SONATRIX_CREATE_APPLICATION, &library->createApplication, sizeof library->createApplication)
        && entry(handle, SONATRIX_DESTROY_APPLICATION, &library->destroyApplication,
                 sizeof library->destroyApplication)
        && entry(handle, SONATRIX_RUN_EVENTS, &library->runEvents, sizeof library->runEvents)
        && entry(handle, SONATRIX_QUIT_EVENTS, &library->quitEvents, sizeof library->quitEvents)
        && entry(handle, SONATRIX_INVOKE, &library->invoke, sizeof library->invoke)
        && entry(handle, SONATRIX_ADVISE, &library->advise, sizeof library->advise)
        && entry(handle, SONATRIX_UNADVISE, &library->unadvise, sizeof library->unadvise);
}

static void printValue(const SonatrixVariant* v)
{
    switch (v->type) {
    case SONATRIX_VT_BOOL: printf(" %s", v->intValue ? "true" : "false"); break;
    case SONATRIX_VT_INT: printf(" %d", (int)v->intValue); break;
    case SONATRIX_VT_DOUBLE: printf(" %g", v->doubleValue); break;
    case SONATRIX_VT_STRING: printf(" %s", v->text); break;
    default: printf(" -"); break;
    }
}

static void onEvent(void* context, int32_t event, const char* name, const SonatrixVariant* args, int32_t count)
{
    struct Progress* progress = context;
    int32_t i;
    (void)event;
    if (strcmp(name, "playTime") == 0 && count == 2 && args[0].type == SONATRIX_VT_STRING) {
        SonatrixVariant position = { SONATRIX_VT_EMPTY, 0, 0.0, NULL };
        /* Twenty times a second while playing: print it once a second. */
        const size_t second = strcspn(args[0].text, ".");
        progress->played = 1;
        if (second < sizeof progress->shownSecond
            && (strncmp(progress->shownSecond, args[0].text, second) != 0 || progress->shownSecond[second] != '\0')) {
            memcpy(progress->shownSecond, args[0].text, second);
            progress->shownSecond[second] = '\0';
            printf("%s %s %s\n", name, args[0].text, args[1].text);
        }
        if (progress->downloaded
            && SONATRIX_SUCCEEDED(progress->library->invoke(progress->control, "position",
                                                            SONATRIX_DISPATCH_PROPERTYGET, NULL, 0, &position))
            && position.intValue >= progress->seconds * 1000)
            progress->done = 1;
    } else {
        printf("%s", name);
        for (i = 0; i < count; ++i)
            printValue(&args[i]);
        printf("\n");
        if (strcmp(name, "downloading") == 0 && count == 3 && strcmp(args[1].text, "complete") == 0)
            progress->downloaded = 1;
        else if (strcmp(name, "paused") == 0 && progress->downloaded)
            progress->done = 1; /* played to its end */
    }
    fflush(stdout);
    if (progress->done)
        progress->library->quitEvents();
}

/* Sets properties, adds the recording and plays it, then runs the event
 * loop until the callback has seen enough. */
static int play(const struct Library* library, SonatrixUnknown* control, const char* recording, int seconds)
{
    struct Progress progress;
    SonatrixVariant minlength = { SONATRIX_VT_INT, 2, 0.0, NULL };
    SonatrixVariant noCache = { SONATRIX_VT_BOOL, 0, 0.0, NULL };
    SonatrixVariant item = { SONATRIX_VT_STRING, 0, 0.0, recording };
    uint32_t cookie = 0;
    SonatrixResult hr;
    int waited = 0;
    int status = 0;

    memset(&progress, 0, sizeof progress);
    progress.library = library;
    progress.control = control;
    progress.seconds = seconds;
    hr = library->advise(control, onEvent, &progress, &cookie);
    if (SONATRIX_FAILED(hr))
        return fail("SonatrixAdvise", hr);

    if (SONATRIX_FAILED(hr = library->invoke(control, "minlength", SONATRIX_DISPATCH_PROPERTYPUT, &minlength, 1, NULL)))
        status = fail("minlength", hr);
    else if (SONATRIX_FAILED(hr = library->invoke(control, "useCache", SONATRIX_DISPATCH_PROPERTYPUT, &noCache, 1, NULL)))
        status = fail("useCache", hr);
    else if (SONATRIX_FAILED(hr = library->invoke(control, "add", SONATRIX_DISPATCH_METHOD, &item, 1, NULL)))
        status = fail("add", hr);
    else if (SONATRIX_FAILED(hr = library->invoke(control, "play", SONATRIX_DISPATCH_METHOD, NULL, 0, NULL)))
        status = fail("play", hr);

    /* Quarter-second turns, so that a recording that never plays ends the
     * wait too. */
    while (status == 0 && !progress.done) {
        if (waited >= 60000) {
            fprintf(stderr, "sonatrix-c-host: time ran out\n");
            status = 3;
        } else if (progress.downloaded && !progress.played && waited >= 5000) {
            fprintf(stderr, "sonatrix-c-host: the recording did not play\n");
            status = 1;
        } else {
            library->runEvents(250);
            waited += 250;
        }
    }
    library->unadvise(control, cookie);
    return status;
}

int main(int argc, char** argv)
{
    const SonatrixGuid classId = SONATRIX_CLASS_ID;
    const SonatrixGuid factoryId = SONATRIX_IID_ICLASSFACTORY;
    const SonatrixGuid dispatchId = SONATRIX_IID_IDISPATCH;
    struct Library library;
    SonatrixClassFactory* factory = NULL;
    SonatrixUnknown* control = NULL;
    SonatrixResult hr;
    int seconds = 3;
    int status;

    if (argc == 4 && strcmp(argv[1], "--seconds") == 0)
        seconds = atoi(argv[2]);
    if (!(argc == 2 || (argc == 4 && seconds > 0))) {
        fprintf(stderr, "usage: sonatrix-c-host [--seconds N] RECORDING\n");
        return 2;
    }
    if (!openLibrary(&library))
        return 1;

    hr = library.createApplication();
    if (SONATRIX_FAILED(hr))
        return fail("SonatrixCreateApplication", hr);
    hr = library.getClassObject(&classId, &factoryId, (void**)&factory);
    if (SONATRIX_FAILED(hr))
        return fail("SonatrixGetClassObject", hr);
    hr = factory->vtbl->CreateInstance(factory, NULL, &dispatchId, (void**)&control);
    factory->vtbl->Release(factory);
    if (SONATRIX_FAILED(hr))
        return fail("CreateInstance", hr);

    status = play(&library, control, argv[argc - 1], seconds);

    /* The control goes with its last reference, then the application. */
    control->vtbl->Release(control);
    hr = library.destroyApplication();
    if (hr != SONATRIX_S_OK && status == 0)
        status = fail("SonatrixDestroyApplication", hr);
    return status;
}
