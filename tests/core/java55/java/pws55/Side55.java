package pws55;

import com.zyr.DoubleHolder;
import com.zyr.IntHolder;
import com.zyr.PWSObject;
import com.zyr.PWSUserData;
import com.zyr.PWSUserDataHolder;
import com.zyr.ShortHolder;
import com.zyr.StringHolder;
import com.zyr.GenericInterface;
import com.zyr.editchecking.FTManager;
import com.zyr.error.ZyrException;
import com.zyr.io.DataPool;
import com.zyr.io.DataPoolManager;
import com.zyr.pwx.PWX;
import com.zyr.pwx.PWXPropertyLockHolder;
import com.zyr.util.VotingManager;
import com.zyr.viewer.printing.PrintAdorner;
import com.zyr.xfdl.FunctionCallManager;
import com.zyr.xfdl.XFDL;
import com.zyr.xfdl.formNodeP;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.BrokenBarrierException;
import java.util.concurrent.CyclicBarrier;

/** What the C tests ask of Java: each answers a text the test compares. */
public final class Side55 {
    private Side55() {}

    /** What the last scan and VM start from an extension answered, and the core they used. */
    public static String lastScan = "";
    public static String lastStart = "";
    public static com.zyr.java.JavaCore core;

    public static String startVM() {
        return thrown(() -> core.JCStartVM("Sun VM*"));
    }

    private static String thrown(Runnable r) {
        try {
            r.run();
            return "none";
        } catch (ZyrException e) {
            return "ZyrException: " + e.getMessage();
        } catch (RuntimeException e) {
            return e.getClass().getName() + ": " + e.getMessage();
        }
    }

    /** A form node's value, through its own natives. */
    public static String valueOf(formNodeP node) {
        try {
            return (String) node.getClass().getMethod("UFLGetLiteral").invoke(node);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("no form-node natives", e);
        }
    }

    public static void setValue(formNodeP node, String value) {
        try {
            node.getClass().getMethod("UFLSetLiteral", String.class).invoke(node, value);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("no form-node natives", e);
        }
    }

    // ---- the field-type manager ----

    public static String managerAnswers(FTManager m, String text) {
        DoubleHolder d = new DoubleHolder();
        d.value = 99.5;
        short r = m.FTTimeToDouble(text, d);
        IntHolder i = new IntHolder();
        short r2 = m.FTIntToLong("12", i);
        short r3 = m.FTIntToLong("x", null);
        return r + " " + d.value + " " + r2 + " " + i.value + " " + r3;
    }

    public static String nodeAnswers(FTManager m, formNodeP node) {
        return m.FTGetChangedFlagByNode(node) + " " + m.FTGetInputEmptyFlagByNode(node) + " "
                + m.FTCheckFinalValueByNode(node) + " \"" + m.FTGetMessageByNode(node) + "\"";
    }

    /** Types into a field through the manager several times, then checks and reads it back. */
    public static String typeByNode(FTManager m, formNodeP node) {
        StringBuilder out = new StringBuilder();
        for (String text : new String[] {"7", "19", "41"}) {
            out.append(m.FTSetInputStringByNode(node, text)).append(' ');
        }
        out.append(m.FTCheckFinalValueByNode(node)).append(' ');
        out.append(m.FTGetOutputStringByNode(node)).append(' ');
        out.append(m.FTSetInputStringByNode(node, "5")).append(' ');
        out.append(m.FTCheckFinalValueByNode(node)).append(' ');
        out.append(m.FTGetOutputStringByNode(node));
        return out.toString();
    }

    // ---- listeners ----

    /** One listener registered for two types, then deregistered from the first. */
    public static String listenTwice(PWX pwx, JListener l, int first, int second) {
        return thrown(() -> {
            pwx.PWXRegisterListener(l, first, 0);
            pwx.PWXRegisterListener(l, second, 0);
            pwx.PWXRegisterListener(l, second, 5);  // again: the same registration
            pwx.PWXDeregisterListener(l, first);
        });
    }

    public static String listenBoth(PWX pwx, JListener l, int first, int second) {
        return thrown(() -> {
            pwx.PWXRegisterListener(l, first, 0);
            pwx.PWXRegisterListener(l, second, 0);
        });
    }

    /** The same on an object's own listeners: two types, then off the first. */
    public static String listenOnObject(GenericInterface owner, JListener l, int first, int second) {
        return thrown(() -> {
            owner.GIRegisterListener(l, first, 0);
            owner.GIRegisterListener(l, second, 0);
            owner.GIDeregisterListener(l, first);
        });
    }

    public static String stopListening(PWX pwx, JListener l, int type) {
        return thrown(() -> pwx.PWXDeregisterListener(l, type));
    }

    public static String managerFails(FTManager m) {
        short[] r = {7};
        String e = thrown(() -> r[0] = m.FTTimeToDouble(null, new DoubleHolder()));
        return r[0] + " " + e;
    }

    // ---- printing and voting ----

    public static String decorations(PrintAdorner a) {
        StringHolder third = new StringHolder(), sixth = new StringHolder();
        third.value = "unset";
        sixth.value = "unset";
        a.PDGetDecorations(3, null, 1, 2, null, null, third, null, null, sixth);
        return third.value + "|" + sixth.value;
    }

    public static String voteWithNull(VotingManager m, PWSObject first) {
        PWSObject[] elected = {first};
        String e = thrown(() -> elected[0] = m.VMVote("colour", new PWSObject[] {first, null}));
        return (elected[0] == null ? "null" : "kept") + " " + e;
    }

    public static String vote(VotingManager m, PWSObject[] objects) {
        PWSObject o = m.VMVote("colour", objects);
        return o == null ? "null" : o.getClass().getName();
    }

    // ---- function calls ----

    /** A package is an interface of the registry first, matched by the manager's handler. */
    public static String register(PWX pwx, FunctionCallManager m, JPackage p) {
        return thrown(() -> {
            pwx.PWXRegisterInterface(p, "com.zyr.xfdl.FunctionCall", 0x01010300, 0x01010300, 0x01000300, 0, null,
                                     m.FCMGetDefaultListener());
            m.FCMRegisterFunctionCall(p, "jpkg", "add", 1, 4, "", 0x01000300, "Adds two numbers");
        });
    }

    public static String evaluateUnknown(FunctionCallManager m, formNodeP form, formNodeP node, formNodeP result) {
        short[] r = {0};
        String e = thrown(() -> r[0] = m.FCMEvaluateFunctionCall("nopkg", "none", 1, (short) 1, form, node,
                                                                  new formNodeP[0], result));
        StringHolder summary = new StringHolder();
        short[] h = {0};
        String e2 = thrown(() -> h[0] = m.FCMGetFunctionCallHelp("nopkg", "none", null, null, summary, null, null, null,
                                                                   null, null, null, null));
        return r[0] + " " + e + " " + h[0] + " " + e2;
    }

    public static String help(FunctionCallManager m) {
        StringHolder summary = new StringHolder();
        com.zyr.StringArrayHolder names = new com.zyr.StringArrayHolder();
        com.zyr.ShortArrayHolder flags = new com.zyr.ShortArrayHolder();
        ShortHolder resultFlags = new ShortHolder();
        IntHolder version = new IntHolder();
        short r = m.FCMGetFunctionCallHelp("jpkg", "add", null, version, summary, null, null, names, null, flags, null,
                                           resultFlags);
        String[] n = (String[]) names.value;
        return r + " " + summary.value + " " + String.join(",", n) + " " + flags.value.length + " " + resultFlags.value
                + " " + Integer.toHexString(version.value);
    }

    public static String packages(FunctionCallManager m) {
        return String.join(",", m.FCMGetFunctionCallList("jpkg"));
    }

    // ---- the registry ----

    public static String lookup(PWX pwx, String name, String[] criteria) {
        ShortHolder q = new ShortHolder();
        q.value = -7;
        GenericInterface[] found = {null};
        String e = thrown(() -> found[0] = pwx.PWXLookupInterface(name, 0x01000300, 0, criteria, q));
        String what = found[0] == null ? "null" : found[0] instanceof JService ? ((JService) found[0]).name
                                                                                : found[0].getClass().getName();
        return what + " " + q.value + " " + e;
    }

    public static String register(PWX pwx, JService s, String name, String[] criteria,
                                  com.zyr.pwx.PWXCriteriaMatchingHandler handler) {
        return thrown(() -> pwx.PWXRegisterInterface(s, name, 0x01000300, 0x01000300, 0x01000300, 0, criteria,
                                                      handler));
    }

    /** The bridge's steps a thread meets first: a String[] result, holders both ways,
     *  a Java object made a C one. */
    public static String firstSteps(PWX pwx, FTManager m, String name) {
        boolean listed = java.util.Arrays.asList(pwx.PWXGetInterfaceNameList()).contains("com.zyr.pwx.PWX");
        String registered = register(pwx, new JService(name), name, null, null);
        return listed + " | " + registered + " | " + lookup(pwx, name, null) + " | " + managerAnswers(m, "not a time");
    }

    public static String unsetProperty(PWX pwx, GenericInterface object) {
        PWSUserDataHolder value = new PWSUserDataHolder();
        PWXPropertyLockHolder lock = new PWXPropertyLockHolder();
        short[] r = {0};
        String e = thrown(() -> r[0] = pwx.PWXGetInterfaceProperty(object, "missing", 0, value, lock));
        short[] r2 = {0};
        String e2 = thrown(() -> r2[0] = pwx.PWXGetInterfaceProperty(object, "missing", 0, null, null));
        return r[0] + " " + (value.value == null) + " " + (lock.value == null) + " " + e + " " + r2[0] + " " + e2;
    }

    public static String propertyWithoutLock(PWX pwx, GenericInterface object, PWSUserData value) {
        String e = thrown(() -> pwx.PWXSetInterfaceProperty(object, "colour", 0, value, null));
        PWSUserDataHolder got = new PWSUserDataHolder();
        short r = pwx.PWXGetInterfaceProperty(object, "colour", 0, got, null);
        return e + " " + r + " " + ((PWSUserData) got.value).PWUDGetString();
    }

    public static String scan(PWX pwx, String folder) {
        return thrown(() -> pwx.PWXScanForExtensions(folder, false));
    }

    public static String instances(PWX pwx, String name) {
        com.zyr.GenericInterfaceArrayHolder h = new com.zyr.GenericInterfaceArrayHolder();
        pwx.PWXGetInterfaceInstances(name, 0, null);
        pwx.PWXGetInterfaceInstances(name, 0, h);
        Object[] a = h.value;
        return a == null ? "null" : a.length + (a.length > 0 && a[0] instanceof JService ? " " + ((JService) a[0]).name : "");
    }

    // ---- two threads failing at once ----

    /** Two threads fail together, round after round (a barrier starts each round): a call
     *  answering a status and a call answering a value, each on a file of its own that is
     *  not there, and between them a call answering a value that succeeds (it opens the
     *  file present).  Each thread answers how many of its calls did as they should (the
     *  failing ones raised naming their own file and no file of the other thread, the other
     *  raised nothing), and the first few that did not. */
    public static String failTogether(XFDL xfdl, DataPoolManager pools, String folder, String present, int rounds)
            throws InterruptedException {
        CyclicBarrier together = new CyclicBarrier(2);
        String[] names = {"left", "right"};
        String[] answers = new String[2];
        Thread[] threads = new Thread[2];
        for (int t = 0; t < 2; t++) {
            int me = t;
            String mine = folder + "/" + names[me] + "-", theirs = folder + "/" + names[1 - me] + "-";
            threads[t] = new Thread(
                    () -> answers[me] = failRounds(xfdl, pools, mine, theirs, present, rounds, together));
            threads[t].start();
        }
        for (Thread t : threads) t.join();
        return answers[0] + " | " + answers[1];
    }

    private static String failRounds(XFDL xfdl, DataPoolManager pools, String mine, String theirs, String present,
                                     int rounds, CyclicBarrier together) {
        int own = 0;
        List<String> wrong = new ArrayList<>();
        for (int i = 0; i < rounds; i++) {
            try {
                together.await();
            } catch (InterruptedException | BrokenBarrierException e) {
                return "stopped in round " + i + ": " + e;
            }
            String missing = mine + i + ".frm";
            own += raisedOwn(wrong, "status", () -> xfdl.UFLEncodeFromFile(missing, missing + ".b64"), missing, theirs);
            try {
                DataPool pool = pools.DPOpenFile(present, "rb");
                if (pool != null) {
                    pool.DPClose();
                    ++own;
                } else {
                    wrong.add("value call on " + present + " answered null");
                }
            } catch (ZyrException e) {
                wrong.add("value call on " + present + " raised \"" + e.getMessage() + "\"");
            }
            own += raisedOwn(wrong, "value", () -> pools.DPOpenFile(missing, "rb"), missing, theirs);
        }
        return own + "/" + 3 * rounds + (wrong.isEmpty() ? "" : " " + wrong.subList(0, Math.min(3, wrong.size())));
    }

    // 1 when the call raised with its own file named and none of the other thread's.
    private static int raisedOwn(List<String> wrong, String kind, Runnable call, String missing, String theirs) {
        try {
            call.run();
            wrong.add(kind + " call on " + missing + " returned without an exception");
        } catch (ZyrException e) {
            String message = String.valueOf(e.getMessage());
            if (message.contains(missing) && !message.contains(theirs)) return 1;
            wrong.add(kind + " call on " + missing + " raised \"" + message + "\"");
        }
        return 0;
    }

    /** Two threads walk the pages of form together, a page a round (a barrier starts each
     *  round): each asks for the next page's Java object at the same moment, its first
     *  crossing, and then calls it.  Answers how many of the calls served, and the first few
     *  that did not. */
    public static String peersTogether(formNodeP form, int rounds) throws InterruptedException {
        CyclicBarrier together = new CyclicBarrier(2);
        String[] answers = new String[2];
        Thread[] threads = new Thread[2];
        for (int t = 0; t < 2; t++) {
            int me = t;
            threads[t] = new Thread(() -> {
                int served = 0;
                List<String> wrong = new ArrayList<>();
                formNodeP page = null;
                for (int i = 0; i < rounds; i++) {
                    try {
                        together.await();
                        page = page == null ? form.UFLGetChildren() : page.UFLGetNext();
                        if (page != null && page.UFLCountChildren() > 0) ++served;
                    } catch (InterruptedException | BrokenBarrierException e) {
                        answers[me] = "stopped in round " + i + ": " + e;
                        return;
                    } catch (ZyrException e) {
                        wrong.add("round " + i + ": " + e.getMessage());
                    }
                }
                answers[me] = served + "/" + rounds + (wrong.isEmpty() ? "" : " " + wrong.subList(0, Math.min(3, wrong.size())));
            });
            threads[t].start();
        }
        for (Thread t : threads) t.join();
        return answers[0] + " | " + answers[1];
    }

    // ---- user data ----

    public static String userData(PWSUserData v) {
        StringBuilder out = new StringBuilder();
        v.PWUDSetUnsignedShort((short) -1);
        out.append(v.PWUDGetUnsignedShort()).append(' ');
        v.PWUDSetString(null);
        String s = v.PWUDGetString();
        out.append(s == null ? "null" : "\"" + s + "\"").append(' ');
        out.append(thrown(() -> v.PWUDGetInterface()));
        return out.toString();
    }

    public static int unsignedLong(PWSUserData v) {
        return v.PWUDGetUnsignedLong();
    }

    public static String flags(PWSUserData v) {
        v.PWUDSetFreeValueFlag(true);
        boolean a = v.PWUDGetFreeValueFlag();
        v.PWUDSetBoolean(false);
        boolean b = v.PWUDGetBoolean();
        v.PWUDSetInterface(null);
        return a + " " + b + " " + v.PWUDGetInterface() + " " + v.PWUDGetType();
    }
}
