/*
 * ufdl_ids.h - the function numbers of functions.tbl under their generated names.
 * Written by hand until the table generator writes the names for modules too;
 * keep it in step with functions.tbl.
 */
#ifndef UFDL300_IDS_H
#define UFDL300_IDS_H

#define PWS_FN_ExtensionInit 507
#define PWS_FN_ReportError 12212
#define PWS_FN_CompilerError 12213
#define PWS_FN_UFDLReadData 12592
#define PWS_FN_PWS_UFDLParser_CreateObject 12614
#define PWS_FN_PWS_UFDLParser_RegisterClass 12620
#define PWS_FN_UFDLParser_ListenerOnStartup 12638

#endif
