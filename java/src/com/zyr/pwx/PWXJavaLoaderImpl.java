package com.zyr.pwx;

import java.io.File;
import java.io.IOException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.List;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.jar.Manifest;

/**
 * The Java loader of an engine: loads Java extensions into the VM and starts them.
 *
 * An extension is a public class with a public constructor without arguments and a
 * public method ExtensionInit(com.zyr.pwx.PWX), which receives the registry.  Classes
 * named at start-up (origin 1) come from the VM's class path; an archive names its
 * extension classes in the main attribute "Pagewise-Extensions" of its manifest
 * (separated by blanks) and gets a class loader of its own, so archives enclosed in
 * forms (origin 2) see only the bridge and their own classes.
 */
public class PWXJavaLoaderImpl extends PWXJavaLoaderImplBase {
    /** Origins: installed or start-up extensions, and archives enclosed in a form. */
    public static final int ORIGIN_INSTALLED = 1;
    public static final int ORIGIN_FORM = 2;
    public static final String EXTENSIONS_ATTRIBUTE = "Pagewise-Extensions";

    private final PWX registry;
    private final List<Object> started = new ArrayList<>();
    private final List<URLClassLoader> archives = new ArrayList<>();

    public PWXJavaLoaderImpl(PWX registry) {
        this.registry = registry;
    }

    @Override
    public PWX GIGetPWX() {
        return registry;
    }

    @Override
    public void GIRegisterListener(PWXListener listener, int eventType, int priority) {
        throw new UnsupportedOperationException("the Java loader sends no events");
    }

    @Override
    public void GIDeregisterListener(PWXListener listener, int eventType) {
        throw new UnsupportedOperationException("the Java loader sends no events");
    }

    @Override
    public void GINotifyListeners(PWXEvent event) {
        throw new UnsupportedOperationException("the Java loader sends no events");
    }

    @Override
    public void PWXLoadJavaExtension(PWX registry, String className, int origin) {
        ClassLoader loader = PWXJavaLoaderImpl.class.getClassLoader();
        start(loadClass(className, loader), registry);
    }

    @Override
    public void PWXLoadJavaFile(PWX registry, String path, int origin) {
        File file = new File(path);
        String names;
        try (JarFile jar = new JarFile(file)) {
            Manifest manifest = jar.getManifest();
            Attributes main = manifest == null ? null : manifest.getMainAttributes();
            names = main == null ? null : main.getValue(EXTENSIONS_ATTRIBUTE);
        } catch (IOException e) {
            throw new IllegalArgumentException("not a Java archive: " + path, e);
        }
        if (names == null || names.trim().isEmpty()) return;
        URLClassLoader loader;
        try {
            URL[] urls = {file.toURI().toURL()};
            ClassLoader parent = PWXJavaLoaderImpl.class.getClassLoader();
            loader = origin == ORIGIN_FORM ? new FormArchiveLoader(urls, parent) : new URLClassLoader(urls, parent);
        } catch (IOException e) {
            throw new IllegalArgumentException(path, e);
        }
        synchronized (archives) {
            archives.add(loader);
        }
        for (String name : names.trim().split("\\s+")) start(loadClass(name, loader), registry);
    }

    private static Class<?> loadClass(String name, ClassLoader loader) {
        try {
            return Class.forName(name, true, loader);
        } catch (ClassNotFoundException e) {
            throw new IllegalArgumentException("no extension class " + name, e);
        }
    }

    private void start(Class<?> cls, PWX registry) {
        try {
            Method init = cls.getMethod("ExtensionInit", PWX.class);
            Object extension = cls.getConstructor().newInstance();
            synchronized (started) {
                started.add(extension);
            }
            init.invoke(extension, registry);
        } catch (NoSuchMethodException e) {
            throw new IllegalArgumentException(cls.getName() + " is not an extension (no ExtensionInit(PWX))", e);
        } catch (ReflectiveOperationException e) {
            Throwable cause = e.getCause() != null ? e.getCause() : e;
            throw new IllegalStateException(cls.getName() + ".ExtensionInit failed", cause);
        }
    }
}
