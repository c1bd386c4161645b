/*
 * ft_names.h - the generated names of the numbers lib/ftypes uses, written by
 * hand until the table generator writes them: PWS_FN_<name> from the functions
 * tables (the check-record and manager stubs of the catalogue, the extension
 * start-up) and PWS_MSG_<SYMBOL> from lib/ftypes/strings.tbl.
 */
#ifndef FT_NAMES_H
#define FT_NAMES_H

#ifndef PWS_FN_FTLoad
#define PWS_FN_FTCheckRunningValue 2301
#define PWS_FN_FTCheckRunningValueByNode 2302
#define PWS_FN_FTCheckFinalValue 2303
#define PWS_FN_FTCheckFinalValueByNode 2304
#define PWS_FN_FTCheckValue 2305
#define PWS_FN_FTCheckValueByNode 2306
#define PWS_FN_FTNewRec 2307
#define PWS_FN_FTDestroy 2308
#define PWS_FN_FTSetInputString 2309
#define PWS_FN_FTSetInputStringByNode 2310
#define PWS_FN_FTSetUserPrefs 2311
#define PWS_FN_FTSetUserPrefsByNode 2312
#define PWS_FN_FTGetFieldTemplate 2313
#define PWS_FN_FTGetFieldTemplateByNode 2314
#define PWS_FN_FTGetCheckType 2315
#define PWS_FN_FTGetCheckTypeByNode 2316
#define PWS_FN_FTGetChangedFlag 2317
#define PWS_FN_FTGetChangedFlagByNode 2318
#define PWS_FN_FTGetInputEmptyFlag 2319
#define PWS_FN_FTGetInputEmptyFlagByNode 2320
#define PWS_FN_FTGetMessage 2321
#define PWS_FN_FTGetMessageByNode 2322
#define PWS_FN_FTGetOutputString 2323
#define PWS_FN_FTGetOutputStringByNode 2324
#define PWS_FN_FTLoad 2325
#define PWS_FN_FTLoadNode 2326
#define PWS_FN_FTDateToLong 2348
#define PWS_FN_FTFloatToDouble 2396
#define PWS_FN_FTIntToLong 2415
#define PWS_FN_FTTimeToDouble 2457
#define PWS_FN_FTYearToLong 2496
#define PWS_FN_FTConvertDate 2501
#define PWS_FN_FTMonthToLong 2580
#define PWS_FN_FTDayOfMonthToLong 2582
#define PWS_FN_FTDayOfWeekToLong 2584
#define PWS_FN_ExtensionInit 507
#endif

#ifndef PWS_MSG_INVALID_FORMAT_STRING
#define PWS_MSG_INVALID_FORMAT_STRING 2511
#endif

#endif
