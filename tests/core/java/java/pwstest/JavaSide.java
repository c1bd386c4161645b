package pwstest;

import com.zyr.GenericInterface;
import com.zyr.PWS_API;
import com.zyr.error.ZyrException;
import com.zyr.java.JavaCore;
import com.zyr.util.IdentifierFactory;
import com.zyr.vek;
import java.io.File;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/** What the C tests ask of the Java side: each answers a text the test checks. */
public final class JavaSide {
    private JavaSide() {
    }

    private static String raised(Runnable call) {
        try {
            call.run();
            return "no exception";
        } catch (ZyrException e) {
            return "ZyrException: " + e.getMessage();
        } catch (RuntimeException | Error e) {
            return e.getClass().getName() + ": " + e.getMessage();
        }
    }

    public static String roundTrip(JavaCore core, String text) {
        core.JCSetDefaultInvocationEngine(text);
        return core.JCGetDefaultInvocationEngine();
    }

    public static String setNull(JavaCore core) {
        return raised(() -> core.JCSetDefaultInvocationEngine(null));
    }

    public static String defaultEngine(JavaCore core) {
        return core.JCGetDefaultInvocationEngine();
    }

    public static String startNoVM(JavaCore core) {
        return raised(() -> core.JCStartVM("No VM"));
    }

    public static String engineNames(JavaCore core) {
        return String.join("|", core.JCGetInvocationEngineList());
    }

    public static String uuid(IdentifierFactory factory) {
        return factory.IDFGetUUID(true);
    }

    public static String unknownProcedure(PWS_API api) {
        return raised(() -> api.PWSCoreGetProcedure(987654));
    }

    public static int knownProcedure(PWS_API api, int number) {
        return api.PWSCoreGetProcedure(number);
    }

    /** A security manager of the system's kind refuses one native; any other is allowed. */
    @SuppressWarnings("removal")
    public static String refusedNative(IdentifierFactory factory) {
        SecurityManager refusing = new com.zyr.pwx.ZyrSecurityManager() {
            @Override
            public void checkNativeAccess(String permission) {
                if (permission.equals("com.zyr.util.IdentifierFactory.IDFGetUUID")) {
                    throw new SecurityException("refused " + permission);
                }
            }

            @Override
            public void checkPermission(java.security.Permission permission) {
            }
        };
        System.setSecurityManager(refusing);
        try {
            factory.IDFGetUUID(true);
            return "no exception";
        } catch (SecurityException e) {
            return "SecurityException: " + e.getMessage();
        } finally {
            System.setSecurityManager(null);
        }
    }

    public static String allocateMissing() {
        return raised(() -> vek.PWSObject_AllocateObject("no.such.Class", 0x01000300));
    }

    public static String callGIGetPWX(GenericInterface object) {
        return raised(() -> object.GIGetPWX());
    }

    /** Every native the jar declares, called on an object that stands for no C object:
     *  a bound native refuses it with ZyrException, an unbound one fails to link. */
    public static String checkBindings(String jarPath) throws Exception {
        List<String> problems = new ArrayList<>();
        int checked = 0;
        try (JarFile jar = new JarFile(new File(jarPath))) {
            Enumeration<JarEntry> entries = jar.entries();
            while (entries.hasMoreElements()) {
                String name = entries.nextElement().getName();
                if (!name.endsWith(".class")) continue;
                Class<?> cls = Class.forName(name.substring(0, name.length() - 6).replace('/', '.'));
                for (Method m : cls.getDeclaredMethods()) {
                    if (!Modifier.isNative(m.getModifiers())) continue;
                    if (m.getName().equals("InitPWS")) continue;  // starts the core: checked by the hosted test
                    checked++;
                    Object self = null;
                    if (!Modifier.isStatic(m.getModifiers())) {
                        Constructor<?> c = cls.getDeclaredConstructor();
                        self = c.newInstance();
                    }
                    Object[] args = new Object[m.getParameterCount()];
                    Class<?>[] types = m.getParameterTypes();
                    for (int i = 0; i < args.length; i++) {
                        if (types[i] == int.class) args[i] = 0;
                        else if (types[i] == short.class) args[i] = (short) 0;
                        else if (types[i] == boolean.class) args[i] = Boolean.TRUE;
                    }
                    try {
                        m.invoke(self, args);
                        if (!Modifier.isStatic(m.getModifiers())) problems.add(cls.getName() + "." + m.getName() + ": accepted a dead object");
                    } catch (java.lang.reflect.InvocationTargetException e) {
                        Throwable t = e.getCause();
                        if (t instanceof UnsatisfiedLinkError) problems.add(cls.getName() + "." + m.getName() + ": not bound");
                        else if (!(t instanceof ZyrException)) problems.add(cls.getName() + "." + m.getName() + ": " + t);
                    }
                }
            }
        }
        return checked + " natives" + (problems.isEmpty() ? "" : " " + problems);
    }
}
