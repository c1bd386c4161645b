package pws54;

import com.zyr.StringHolder;
import com.zyr.error.ZyrException;
import com.zyr.xfdl.formNodeP;
import java.lang.reflect.Proxy;

/** A form's signature checked from Java, then an unrelated call that fails. */
public final class SignNotes {
    private SignNotes() {
    }

    /** A form node of Java's own making: its class has no ImplBase ancestor. */
    public static formNodeP foreignNode() {
        return (formNodeP) Proxy.newProxyInstance(SignNotes.class.getClassLoader(), new Class<?>[] {formNodeP.class},
                (proxy, method, args) -> {
                    throw new UnsupportedOperationException(method.getName());
                });
    }

    /** The message of the exception raised when form is asked to delete the signature of a foreign node. */
    public static String failWithForeignNode(formNodeP form) {
        try {
            form.UFLDeleteSignature(foreignNode());
            return "no exception";
        } catch (ZyrException e) {
            return e.getMessage();
        }
    }

    /** The signature verified ("verified=<status>"), then the message of an unrelated failing call. */
    public static String verifyThenFail(formNodeP form, formNodeP signature) {
        StringHolder signer = new StringHolder();
        short status = form.UFLVerifySignature(signature, signer, false);
        return "verified=" + status + "\n" + failWithForeignNode(form);
    }
}
