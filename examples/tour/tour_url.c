/* SPDX-License-Identifier: MIT */
/*
 * Tour section: URLs. Take one apart, rebuild it with each component encoded, remove its
 * credentials, and build and read a query.
 */
#include <platform_utils.h>

#include <stdio.h>

#include "tour.h"

static const char *orNone(const char *text) {
    return text != NULL ? text : "(none)";
}

void tourUrl(void) {
    tourSection("URLs");
    const char *url = "rtsp://admin:s3cret@192.168.1.64:554/Streaming/Channels/101?profile=main";

    /* Parse: eight components, each an owned string or null. */
    UStrUrlPara *parts = NULL;
    if (uStrUrlParse(url, &parts) == 0) {
        printf("scheme %s, user %s, host %s, port %s, path %s, query %s\n", orNone(parts->scheme),
               orNone(parts->user), orNone(parts->host), orNone(parts->port), orNone(parts->path),
               orNone(parts->query));

        /* Rebuild, each component encoded for its place. */
        char rebuilt[256];
        uStrUrlParaToStr(parts, rebuilt, sizeof(rebuilt));
        printf("rebuilt: %s\n", rebuilt);
        uStrUrlParaFree(parts);
    }

    /* Remove credentials before a URL goes into a log. */
    char safe[256];
    if (uParaUrlRemoveUserAndPasswd("rtsp://admin:s3cret@[2001:db8::20]:554/live;tcp", safe,
                                    sizeof(safe)) == 0) {
        printf("without credentials: %s\n", safe);
    }
    printf("valid: %d, host name 'cam.local': %d, 'cam.123': %d\n", (int)uParaUrlCheck(url),
           (int)uParaUrlDomainCheck("cam.local"), (int)uParaUrlDomainCheck("cam.123"));

    /* Build a query: keys and values are encoded, spaces become '+'; the join consumes the list. */
    uList *params = uParaUrlInit();
    uParaUrlAddString(params, "name", "front door #2");
    uParaUrlAddInt(params, "channel", 1);
    uParaUrlAddBool(params, "audio", 1);
    uParaUrlAddInt(params, "channel", 2); /* same key: the value is replaced */
    char *query = uParaUrlStringPtrCreate(params);
    printf("query: %s\n", orNone(query));
    char *name = uParaUrlGetString(query, "name", NULL);
    printf("read back: channel %d, audio %d, name '%s'\n",
           (int)uParaUrlGetInt(query, "channel", -1), (int)uParaUrlGetBool(query, "audio", 0),
           orNone(name));
    uFree(name);
    uFree(query);
    uParaUrlUnInit(params);
}
