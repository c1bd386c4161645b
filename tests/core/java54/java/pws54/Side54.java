package pws54;

import com.zyr.ByteArrayHolder;
import com.zyr.IntHolder;
import com.zyr.ObjectHolder;
import com.zyr.BooleanHolder;
import com.zyr.PWSUserData;
import com.zyr.StringHolder;
import com.zyr.editchecking.FTCheckRec;
import com.zyr.error.ZyrException;
import com.zyr.io.DataPool;
import com.zyr.security.DigitalSignature;
import com.zyr.xfdl.XFDL;
import com.zyr.xfdl.formNodeP;

/** What the C tests ask of the Java side: each answers a text the test checks. */
public final class Side54 {
    /** Asks a form handler for the form names[0] names; the code and the form's value at reference. */
    public static String locate(com.zyr.xfdl.FormHandler handler, formNodeP base, String[] names, String reference) {
        try {
            ObjectHolder found = new ObjectHolder();
            com.zyr.ShortHolder code = new com.zyr.ShortHolder();
            handler.UFLLocateForm(base, names, null, 0, 0, found, code);
            formNodeP form = (formNodeP) found.value;
            return code.value + " " + (form == null ? "null" : form.UFLGetLiteralByRef(reference, 0));
        } catch (ZyrException e) {
            return "ZyrException: " + e.getMessage();
        }
    }

    /**
     * A node proxy made in Java and given, through reflection, the live handle of
     * another object (a form node or the form library itself); then asked for its
     * literal.
     */
    public static String forgedNode(Object source) {
        try {
            java.lang.reflect.Field handle = com.zyr.PWSObject_NativeProxy.class.getDeclaredField("theProxy");
            handle.setAccessible(true);
            com.zyr.xfdl.formNodeP_NativeProxy forged = new com.zyr.xfdl.formNodeP_NativeProxy();
            handle.setInt(forged, handle.getInt(source));
            return String.valueOf(forged.UFLGetLiteral());
        } catch (ZyrException e) {
            return "ZyrException: " + e.getMessage();
        } catch (ReflectiveOperationException e) {
            return e.toString();
        }
    }

    public static String literalOf(formNodeP form, String reference) {
        return String.valueOf(form.UFLGetLiteralByRef(reference, 0));
    }

    private Side54() {
    }

    interface Call {
        String run();
    }

    private static String raised(Call call) {
        try {
            return "no exception: " + call.run();
        } catch (ZyrException e) {
            return "ZyrException: " + e.getMessage();
        } catch (RuntimeException | Error e) {
            return e.getClass().getName() + ": " + e.getMessage();
        }
    }

    static String hex(byte[] bytes) {
        if (bytes == null) return "null";
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) out.append(String.format("%02x", b & 0xFF));
        return out.toString();
    }

    // ---- data pools ----

    public static String readFour(DataPool pool) {
        ByteArrayHolder holder = new ByteArrayHolder();
        byte[] before = new byte[10];
        java.util.Arrays.fill(before, (byte) 0x11);
        holder.value = before;
        int items = pool.DPRead(holder, 1, 4);
        return items + " " + (holder.value == before ? "same" : "new") + " " + hex(holder.value) + " old "
               + hex(before);
    }

    public static String readPastTheArray(DataPool pool) {
        ByteArrayHolder holder = new ByteArrayHolder();
        byte[] before = new byte[10];
        holder.value = before;
        String r = raised(() -> Integer.toString(pool.DPRead(holder, 3, 4)));
        return r + " | " + (holder.value == before ? "kept" : "replaced");
    }

    public static String writeAllBytes(DataPool pool) {
        byte[] all = new byte[256];
        for (int i = 0; i < 256; i++) all[i] = (byte) i;
        int items = pool.DPWrite(all, 16, 16);
        String past = raised(() -> Integer.toString(pool.DPWrite(all, 16, 17)));
        pool.DPClose();
        return items + " | " + past;
    }

    public static String readLines(DataPool pool) {
        StringBuilder out = new StringBuilder();
        StringHolder holder = new StringHolder();
        for (String line = pool.DPGets(holder, (short) 6); !line.isEmpty(); line = pool.DPGets(holder, (short) 6)) {
            out.append('[').append(line.replace("\n", "\\n")).append(']');
        }
        out.append(" eof=").append(pool.DPEof());
        return out.toString();
    }

    public static MemoryPool memoryPool(byte[] data) {
        return new MemoryPool(data);
    }

    public static String written(MemoryPool pool) {
        return hex(pool.written());
    }

    // ---- signatures ----

    public static String signatures(DigitalSignature engine, formNodeP node) {
        StringBuilder out = new StringBuilder();
        out.append("exists=").append(engine.DSSignerExists(node, "anyone", null, null));
        byte[] message = {(byte) 0x80, (byte) 0xC3, (byte) 0xFF, 0, 0x41};
        out.append(" signed=").append(hex(engine.DSSignMessage(node, message, "anyone", new String[] {"a", "b"},
                                                                new String[] {"1", "2"})));
        ObjectHolder description = new ObjectHolder();
        int mask = engine.DSVerifySignature(node, message, "anyone", new byte[] {1, 2}, null, null, description);
        out.append(" verify=").append(mask).append(',').append(description.value);
        BooleanHolder updated = new BooleanHolder();
        out.append(" update=").append(engine.DSUpdateSigner(node, "anyone", null, null, updated)).append(',')
           .append(updated.value);
        out.append(" ids=").append(String.join("+", engine.DSGetIdentityList(node, "", null, null)));
        ObjectHolder name = new ObjectHolder();
        ObjectHolder allowed = new ObjectHolder();
        IntHolder kind = new IntHolder();
        engine.DSGetParamInfo(0, name, null, kind, allowed, null, null);
        out.append(" param=").append(name.value).append(',').append(kind.value).append(',')
           .append(String.join("+", (String[]) allowed.value));
        out.append(" bad=").append(raised(() -> {
            engine.DSGetParamInfo(9, name, null, null, null, null, null);
            return "";
        }));
        return out.toString();
    }

    // ---- extensions and traversal ----

    public static Traverser54 traverser(PWSUserData replacement) {
        Traverser54 t = new Traverser54();
        t.replacement = replacement;
        return t;
    }

    public static String walked(Traverser54 t, PWSUserData first, PWSUserData second) {
        StringBuilder out = new StringBuilder();
        out.append(t.nodes.size());
        for (Object o : t.seen) out.append(' ').append(o == first ? "first" : o == second ? "second" : "other");
        return out.toString();
    }

    public static String traverseFromJava(formNodeP form, Traverser54 t, PWSUserData data) {
        form.UFLTraverse("field", 0, "value", 0, 0, t, data);
        return Integer.toString(t.nodes.size());
    }

    public static Extension54 extension() {
        return new Extension54();
    }

    // ---- check records ----

    public static String checkDate(FTCheckRec record, String input) {
        record.FTLoad("date");
        record.FTSetInputString(input);
        short result = record.FTCheckValue(false);
        return result + "|" + record.FTGetOutputString() + "|" + record.FTGetMessage();
    }

    // ---- the form library ----

    public static formNodeP readForm(XFDL xfdl, String path) {
        return xfdl.UFLReadForm(path, 0);
    }

    public static String readValue(XFDL xfdl, String path, String reference) {
        formNodeP form = xfdl.UFLReadForm(path, 0);
        String value = form.UFLGetLiteralByRef(reference, 0);
        form.UFLDestroy();
        return value;
    }

    public static String readCorrupt(XFDL xfdl, String path) {
        return raised(() -> String.valueOf(xfdl.UFLReadForm(path, 0)));
    }

    public static String changeLists(formNodeP form, String reference, String value) {
        form.UFLSetLiteralByRef(reference, 0, value);
        formNodeP[] first = form.UFLGetChangeList();
        StringBuilder out = new StringBuilder();
        for (formNodeP node : first) {
            StringHolder item = new StringHolder();
            StringHolder option = new StringHolder();
            node.UFLGetParent().UFLGetInfo(null, null, null, item);
            node.UFLGetInfo(null, null, null, option);
            out.append(item.value).append('.').append(option.value).append(' ');
        }
        formNodeP[] second = form.UFLGetChangeList();
        out.append("| second ").append(second == null ? "null" : Integer.toString(second.length));
        return out.toString();
    }

    public static String markWithNull(formNodeP form) {
        return raised(() -> {
            form.UFLMarkTransmitFlags(null, 1, null, new String[] {"p1.a", null});
            return "";
        });
    }

    public static String saveChanged(XFDL xfdl, String in, String out, String reference, String value) {
        formNodeP form = xfdl.UFLReadForm(in, 0);
        form.UFLSetLiteralByRef(reference, 0, value);
        form.UFLWriteForm(out, null, 0);
        form.UFLDestroy();
        return "saved";
    }

    public static String holdersAndNulls(formNodeP field) {
        formNodeP option = field.UFLGetChildren();
        while (option != null && !"value".equals(identifier(option))) option = option.UFLGetNext();
        StringHolder value = new StringHolder();
        option.UFLGetInfo(null, null, null, null);
        option.UFLGetInfo(null, value, null, null);
        formNodeP none = option.UFLGetChildren();
        StringHolder written = null;
        field.UFLWriteFormToString(written, null, 0);
        return value.value + " | children of a value: " + none + " | parent of the form: "
               + field.UFLGetParent().UFLGetParent().UFLGetParent() + " | literal of a page: ["
               + field.UFLGetParent().UFLGetLiteral() + "]";
    }

    private static String identifier(formNodeP node) {
        StringHolder id = new StringHolder();
        node.UFLGetInfo(null, null, null, id);
        return id.value;
    }

    // ---- nodes written in Java ----

    public static Node54 node() {
        return new Node54();
    }

    public static String calls(Node54 node) {
        return String.join("|", node.calls);
    }

    public static String calls(CheckRec54 record) {
        return String.join("|", record.calls);
    }

    public static CheckRec54 checkRec() {
        return new CheckRec54();
    }

    public static Parser54 parser(XFDL xfdl) {
        return new Parser54(xfdl);
    }

    // Threads of their own read the fields in turns that cross (more fields than the
    // texts a VM keeps), each read checked: "" when every read answered its own field's
    // text, else the first that did not.
    public static String readFromThreads(final formNodeP form, final String[] references, final String[] expected,
                                         int threads, final int rounds) throws InterruptedException {
        final String[] wrong = new String[threads];
        Thread[] started = new Thread[threads];
        for (int t = 0; t < threads; t++) {
            final int self = t;
            started[t] = new Thread(() -> {
                try {
                    for (int r = 0; r < rounds && wrong[self] == null; r++) {
                        int i = (r * (self + 1)) % references.length;
                        String got = form.UFLGetLiteralByRef(references[i], 0);
                        if (!expected[i].equals(got)) wrong[self] = references[i] + " gave " + got;
                    }
                } catch (RuntimeException e) {
                    wrong[self] = e.toString();
                }
            });
            started[t].start();
        }
        for (Thread t : started) t.join();
        for (String w : wrong) {
            if (w != null) return w;
        }
        return "";
    }

    // ---- speed ----

    public static long readField(formNodeP form, String reference, int times) {
        long start = System.nanoTime();
        int length = 0;
        for (int i = 0; i < times; i++) length += form.UFLGetLiteralByRef(reference, 0).length();
        long took = System.nanoTime() - start;
        return length > 0 ? took : -1;
    }
}
