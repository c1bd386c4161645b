package pws54;

import java.util.ArrayList;
import java.util.List;

/** A form node written in Java: records the calls it gets, answers empty values. */
public class Node54 extends com.zyr.xfdl.formNodePImplBase {
    public final List<String> calls = new ArrayList<>();
    public String literal;
    public com.zyr.xfdl.formNodeP[] changes = new com.zyr.xfdl.formNodeP[0];

    @Override
    public void UFLWriteForm(java.lang.String a0, com.zyr.xfdl.formNodeP a1, int a2) {
        calls.add("UFLWriteForm");
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLCreateNode(int a0, java.lang.String a1, java.lang.String a2, java.lang.String a3, java.lang.String a4) {
        calls.add("UFLCreateNode");
        return null;
    }

    @Override
    public void UFLDestroy() {
        calls.add("UFLDestroy");
    }

    @Override
    public java.lang.String UFLGetLiteralByRef(java.lang.String a0, int a1) {
        calls.add("UFLGetLiteralByRef");
        return null;
    }

    @Override
    public void UFLSetLiteralByRef(java.lang.String a0, int a1, java.lang.String a2) {
        calls.add("UFLSetLiteralByRef");
    }

    @Override
    public void UFLGetInfo(com.zyr.StringHolder a0, com.zyr.StringHolder a1, com.zyr.StringHolder a2, com.zyr.StringHolder a3) {
        calls.add("UFLGetInfo");
    }

    @Override
    public void UFLSetLiteral(java.lang.String a0) {
        calls.add("UFLSetLiteral");
    }

    @Override
    public java.lang.String UFLGetLiteral() {
        calls.add("UFLGetLiteral");
        return literal;
    }

    @Override
    public void UFLSetComputation(java.lang.String a0) {
        calls.add("UFLSetComputation");
    }

    @Override
    public void UFLSetFormula(java.lang.String a0) {
        calls.add("UFLSetFormula");
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLDuplicate(com.zyr.xfdl.formNodeP a0, int a1, java.lang.String a2) {
        calls.add("UFLDuplicate");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLDereference(java.lang.String a0, int a1, int a2) {
        calls.add("UFLDereference");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLEncloseFile(java.lang.String a0, java.lang.String a1, java.lang.String a2, java.lang.String a3) {
        calls.add("UFLEncloseFile");
        return null;
    }

    @Override
    public void UFLExtractFile(java.lang.String a0) {
        calls.add("UFLExtractFile");
    }

    @Override
    public void UFLRemoveEnclosure(java.lang.String a0) {
        calls.add("UFLRemoveEnclosure");
    }

    @Override
    public void UFLSetProperty(int a0, int a1, com.zyr.PWSUserData a2) {
        calls.add("UFLSetProperty");
    }

    @Override
    public short UFLGetProperty(int a0, int a1, com.zyr.PWSUserDataHolder a2) {
        calls.add("UFLGetProperty");
        return (short) 0;
    }

    @Override
    public void UFLCreateSignature(com.zyr.xfdl.formNodeP a0, java.lang.String a1) {
        calls.add("UFLCreateSignature");
    }

    @Override
    public void UFLDeleteSignature(com.zyr.xfdl.formNodeP a0) {
        calls.add("UFLDeleteSignature");
    }

    @Override
    public short UFLVerifySignature(com.zyr.xfdl.formNodeP a0, com.zyr.StringHolder a1, boolean a2) {
        calls.add("UFLVerifySignature");
        return (short) 0;
    }

    @Override
    public short UFLVerifyAllSignatures(boolean a0) {
        calls.add("UFLVerifyAllSignatures " + a0);
        return 0;
    }

    @Override
    public short UFLGetSigLockCount() {
        calls.add("UFLGetSigLockCount");
        return (short) 0;
    }

    @Override
    public short UFLGetSignatureVerificationStatus() {
        calls.add("UFLGetSignatureVerificationStatus");
        return (short) 0;
    }

    @Override
    public java.lang.String[] UFLGetIdentityList(java.lang.String a0) {
        calls.add("UFLGetIdentityList");
        return null;
    }

    @Override
    public java.lang.String UFLGetSignatureDemographics(com.zyr.xfdl.formNodeP a0, boolean a1, com.zyr.ShortHolder a2) {
        calls.add("UFLGetSignatureDemographics");
        return null;
    }

    @Override
    public void UFLWriteFormPool(com.zyr.io.DataPool a0, com.zyr.xfdl.formNodeP a1, int a2) {
        calls.add("UFLWriteFormPool");
    }

    @Override
    public void UFLTraverse(java.lang.String a0, int a1, java.lang.String a2, int a3, int a4, com.zyr.xfdl.FormTraverser a5, com.zyr.PWSUserData a6) {
        calls.add("UFLTraverse");
    }

    @Override
    public short UFLGetRefCode() {
        calls.add("UFLGetRefCode");
        return (short) 0;
    }

    @Override
    public void UFLSetRefCode(int a0) {
        calls.add("UFLSetRefCode");
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLGetChildren() {
        calls.add("UFLGetChildren");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLGetParent() {
        calls.add("UFLGetParent");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLGetNext() {
        calls.add("UFLGetNext");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLGetPrevious() {
        calls.add("UFLGetPrevious");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLGetLast() {
        calls.add("UFLGetLast");
        return null;
    }

    @Override
    public void UFLSetIdentifier(java.lang.String a0) {
        calls.add("UFLSetIdentifier");
    }

    @Override
    public void UFLSetType(java.lang.String a0) {
        calls.add("UFLSetType");
    }

    @Override
    public void UFLSetCoordinates(int a0, int a1, int a2, int a3, int a4, int a5) {
        calls.add("UFLSetCoordinates " + a0 + "," + a1 + "," + a2 + "," + a3 + "," + a4 + "," + a5);
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLFindByEnclosure(java.lang.String a0, java.lang.String a1) {
        calls.add("UFLFindByEnclosure");
        return null;
    }

    @Override
    public int UFLGetFlags() {
        calls.add("UFLGetFlags");
        return 0;
    }

    @Override
    public void UFLSetFlags(int a0) {
        calls.add("UFLSetFlags");
    }

    @Override
    public boolean UFLOKToTransmit() {
        calls.add("UFLOKToTransmit");
        return false;
    }

    @Override
    public short UFLVersionCheck(java.lang.String a0) {
        calls.add("UFLVersionCheck");
        return (short) 0;
    }

    @Override
    public void UFLGetBinMemLiteralByRef(java.lang.String a0, int a1, com.zyr.ByteArrayHolder a2) {
        calls.add("UFLGetBinMemLiteralByRef");
    }

    @Override
    public void UFLSetBinMemLiteralByRef(java.lang.String a0, int a1, byte[] a2) {
        calls.add("UFLSetBinMemLiteralByRef");
    }

    @Override
    public void UFLMarkTransmitFlags(com.zyr.xfdl.formNodeP a0, int a1, short[] a2, java.lang.String[] a3) {
        calls.add("UFLMarkTransmitFlags");
    }

    @Override
    public short UFLCountChildren() {
        calls.add("UFLCountChildren");
        return (short) 0;
    }

    @Override
    public java.lang.String UFLGenerateUniqueName(java.lang.String a0) {
        calls.add("UFLGenerateUniqueName");
        return null;
    }

    @Override
    public java.lang.String UFLBuildTabbedList() {
        calls.add("UFLBuildTabbedList");
        return null;
    }

    @Override
    public java.lang.String UFLNodeDebug(short a0) {
        calls.add("UFLNodeDebug");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLCopyNode() {
        calls.add("UFLCopyNode");
        return null;
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLPasteNode(com.zyr.xfdl.formNodeP a0, int a1, java.lang.String a2) {
        calls.add("UFLPasteNode");
        return null;
    }

    @Override
    public short UFLGetDepth() {
        calls.add("UFLGetDepth");
        return (short) 0;
    }

    @Override
    public com.zyr.xfdl.formNodeP[] UFLGetChangeList() {
        calls.add("UFLGetChangeList");
        return changes;
    }

    @Override
    public com.zyr.xfdl.formNodeP[] UFLGetFormatChangeList() {
        calls.add("UFLGetFormatChangeList");
        return null;
    }

    @Override
    public com.zyr.editchecking.FTCheckRec UFLGetCheckRec() {
        calls.add("UFLGetCheckRec");
        return null;
    }

    @Override
    public short UFLGetFormatResult() {
        calls.add("UFLGetFormatResult");
        return (short) 0;
    }

    @Override
    public java.lang.String UFLGetReference() {
        calls.add("UFLGetReference");
        return null;
    }

    @Override
    public java.lang.String UFLGetReadMIMEType() {
        calls.add("UFLGetReadMIMEType");
        return null;
    }

    @Override
    public void UFLWriteOption(com.zyr.io.DataPool a0, short a1, short a2, com.zyr.xfdl.formNodeP a3, com.zyr.IntHolder a4, com.zyr.IntHolder a5) {
        calls.add("UFLWriteOption");
    }

    @Override
    public com.zyr.xfdl.formNodeP UFLGetTopNode() {
        calls.add("UFLGetTopNode");
        return null;
    }

    @Override
    public void UFLGetLineNumbers(com.zyr.IntHolder a0, com.zyr.IntHolder a1) {
        calls.add("UFLGetLineNumbers");
    }

    @Override
    public void UFLWriteFormToString(com.zyr.StringHolder a0, com.zyr.xfdl.formNodeP a1, int a2) {
        calls.add("UFLWriteFormToString");
    }

    @Override
    public void UFLMerge(com.zyr.xfdl.formNodeP a0, int a1) {
        calls.add("UFLMerge");
    }

    @Override
    public void UFLMergeOptions(com.zyr.xfdl.formNodeP a0, int a1) {
        calls.add("UFLMergeOptions");
    }

    @Override
    public int UFLGetFormVersion() {
        calls.add("UFLGetFormVersion");
        return 0;
    }

    @Override
    public void UFLGetLiteralWithEncoding(int a0, com.zyr.StringHolder a1, com.zyr.IntHolder a2) {
        calls.add("UFLGetLiteralWithEncoding");
    }

    @Override
    public void UFLSetLiteralWithEncoding(int a0, java.lang.String a1, int a2) {
        calls.add("UFLSetLiteralWithEncoding");
    }

    @Override
    public void UFLSetActiveForComputationalSystem(boolean a0) {
        calls.add("UFLSetActiveForComputationalSystem");
    }

    @Override
    public boolean UFLGetActiveForComputationalSystem() {
        calls.add("UFLGetActiveForComputationalSystem");
        return false;
    }

    @Override
    public boolean UFLIsControlled() {
        calls.add("UFLIsControlled");
        return false;
    }

    @Override
    public short UFLVerifySignatureAndLock(com.zyr.xfdl.formNodeP a0, com.zyr.StringHolder a1, boolean a2, boolean a3, com.zyr.IntHolder a4) {
        calls.add("UFLVerifySignatureAndLock");
        return (short) 0;
    }

    @Override
    public short UFLVerifyAllSignaturesAndLock(boolean a0, boolean a1) {
        calls.add("UFLVerifyAllSignaturesAndLock");
        return (short) 0;
    }

    @Override
    public short UFLDoesSignerExist(java.lang.String a0) {
        calls.add("UFLDoesSignerExist");
        return (short) 0;
    }

    @Override
    public void UFLWriteDocument(java.lang.String a0, com.zyr.xfdl.formNodeP a1, int a2, java.lang.String a3, com.zyr.StringHolder a4) {
        calls.add("UFLWriteDocument");
    }

    @Override
    public void UFLWriteDocumentPool(com.zyr.io.DataPool a0, com.zyr.xfdl.formNodeP a1, int a2, java.lang.String a3, com.zyr.StringHolder a4) {
        calls.add("UFLWriteDocumentPool");
    }

    @Override
    public void UFLSetReadMIMEType(java.lang.String a0) {
        calls.add("UFLSetReadMIMEType");
    }

    @Override
    public int UFLGetFormFlags() {
        calls.add("UFLGetFormFlags");
        return 0;
    }

    @Override
    public void UFLSetFormFlags(int a0) {
        calls.add("UFLSetFormFlags");
    }
}
