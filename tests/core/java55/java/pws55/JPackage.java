package pws55;

import com.zyr.PWSUserData;
import com.zyr.PWSUserDataHolder;
import com.zyr.ShortArrayHolder;
import com.zyr.ShortHolder;
import com.zyr.StringArrayHolder;
import com.zyr.StringHolder;
import com.zyr.xfdl.FunctionCallImplBase;
import com.zyr.xfdl.formNodeP;

/**
 * The function package "jpkg" in Java: add(a, b) writes the sum into the result node,
 * and keeps a count of its evaluations per call site in the call site's data.
 */
public class JPackage extends FunctionCallImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public int evaluations;
    public String lastSiteCount = "";
    public PWSUserData siteData;

    @Override
    public void FunctionCallEvaluate(String pkg, String fn, int id, int site, short command, formNodeP form,
                                     formNodeP node, PWSUserDataHolder global, PWSUserDataHolder callSite,
                                     formNodeP[] args, formNodeP result) {
        if (command != 1) return;
        evaluations++;
        PWSUserData seen = (PWSUserData) callSite.value;
        lastSiteCount = seen == null ? "none" : seen.PWUDGetString();
        if (siteData != null) {
            siteData.PWUDSetString(String.valueOf(evaluations));
            callSite.value = siteData;
        }
        int sum = 0;
        for (formNodeP a : args) sum += Integer.parseInt(Side55.valueOf(a));
        Side55.setValue(result, String.valueOf(sum));
    }

    @Override
    public void FunctionCallHelp(String pkg, String fn, int id, PWSUserDataHolder global, StringHolder summary,
                                 StringHolder description, StringHolder example, StringArrayHolder names,
                                 StringArrayHolder notes, ShortArrayHolder flags, StringHolder result,
                                 ShortHolder resultFlags) {
        summary.value = "Adds two numbers";
        names.value = new String[] {"a", "b"};
        flags.value = new short[] {1, 1};
        resultFlags.value = 7;
    }
}
