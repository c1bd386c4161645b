package com.zyr.pwx;

import java.net.URL;
import java.net.URLClassLoader;

/**
 * The class loader of a Java archive enclosed in a form.  Code it loaded came with a
 * document, not with the program or an installed extension: it is not offered the
 * natives that scan folders for extensions or start Java VMs.
 */
public final class FormArchiveLoader extends URLClassLoader {
    public FormArchiveLoader(URL[] urls, ClassLoader parent) {
        super(urls, parent);
    }

    /** Whether a class of an enclosed archive is on the calling thread's stack. */
    public static boolean onCallerStack() {
        return StackWalker.getInstance(StackWalker.Option.RETAIN_CLASS_REFERENCE)
                .walk(frames -> frames.anyMatch(f -> f.getDeclaringClass().getClassLoader() instanceof FormArchiveLoader));
    }
}
