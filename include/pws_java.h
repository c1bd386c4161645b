/*
 * pws_java.h - the Java support's start-up, called by the core's own start-up.
 *
 * Java is optional: each of these reports what fails and the system then runs
 * without Java.  Java programs and extensions reach the system through the Java
 * classes of lib/pws/java/classes and the interface "com.zyr.java.JavaCore".
 */
#ifndef PWS_JAVA_H
#define PWS_JAVA_H

#include "pwx_object.h"

PWS_BEGIN_DECLS

/* Registers "com.zyr.java.JavaCore", the abstract engine, factory and Java loader
 * classes, and the listener that starts Java work on event 24003.  0, or the failing
 * step's status after a report. */
PWS_API PWSStatus JavaExtensionInit(PWSObject *registry);
/* One engine factory per OpenJDK installation of the Java configuration and of
 * JAVA_HOME; the current one becomes the default engine.  0 (a missing or broken
 * installation is reported, never a failure), 107 for a NULL registry. */
PWS_API PWSStatus JavaSunExtensionInit(PWSObject *registry);
/* The Microsoft VM does not exist for this system: registers nothing, answers 0. */
PWS_API PWSStatus JavaMicrosoftExtensionInit(PWSObject *registry);

PWS_END_DECLS

#endif
