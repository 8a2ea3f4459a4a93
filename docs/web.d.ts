// Generated from the page API table (src/Stub/bridge/PageApiTable.h) by tessaloom-page-api-docs;
// do not edit by hand.

interface TessaloomWeb {
  dialogs: {
    saveFile(options?: { title?: string; fileName?: string; fileTypes?: string; overwritePrompt?: boolean; }): Promise<string>;
    openFile(options?: { title?: string; fileName?: string; fileTypes?: string; }): Promise<string>;
    selectFolder(options?: { title?: string; }): Promise<string>;
  };
  files: {
    extractFile(options: { sourceFile: string; targetFile: string; }): Promise<{ success: true; [member: string]: unknown }>;
    fileExists(options: { filePath: string; }): Promise<boolean>;
    writeTextFile(options: { filePath: string; contents?: string; }): Promise<boolean>;
    readTextFile(options: { filePath: string; }): Promise<string>;
    deleteFile(options: { filePath: string; }): Promise<boolean>;
    fileCopy(options: { sourceFile: string; destinationFile: string; }): Promise<boolean>;
    fileErase(options: { fileName: string; }): Promise<boolean>;
    fileSize(options: { filePath: string; }): Promise<number>;
    fileRename(options: { oldFileName: string; newFileName: string; }): Promise<boolean>;
    download(options: { data: string; filename: string; path?: string; overwrite?: boolean; }): Promise<{ success: true; [member: string]: unknown }>;
    downloadFromUrl(options: { url: string; filePath: string; overwrite?: boolean; timeout?: number; headers?: Record<string, string>; }): Promise<{ success: true; [member: string]: unknown }>;
    fetchToBase64(options: string | { url: string; timeout?: number; headers?: Record<string, string>; }): Promise<string>;
    downloadBatch(options: { downloads?: unknown[]; overwrite?: boolean; parallel?: number; timeout?: number; stopOnError?: boolean; onProgress?: (completed: number, total: number, current: unknown) => void; }): Promise<unknown[]>;
  };
  directory: {
    getUserDesktopDir(): Promise<string>;
    getAppExeDir(): Promise<string>;
    getAppDataDir(): Promise<string>;
    getUserDocumentsDir(): Promise<string>;
    getTempDir(): Promise<string>;
    listFiles(options: { dirPath: string; fileMask?: string; allDirs?: boolean; }): Promise<unknown[]>;
    dirExists(options: { dirPath: string; }): Promise<boolean>;
    createDir(options: { dirPath: string; }): Promise<boolean>;
    deleteDir(options: { dirPath: string; }): Promise<boolean>;
    deleteDirRecursively(options: { dirPath: string; }): Promise<boolean>;
  };
  shell: {
    command(options: { command?: string; workingDir?: string; showWindow?: boolean; windowBehavior?: number; }): Promise<string | null>;
    execute(options: { filePath?: string; arguments?: string; workingDir?: string; }): Promise<boolean>;
    showInExplorer(options: { filePath?: string; }): Promise<boolean>;
  };
  system: {
    notification(options: { name?: string; title?: string; message?: string; }): Promise<boolean>;
    getSysInfo(): Promise<Record<string, unknown>>;
  };
  window: {
    getTitle(): Promise<string>;
    setTitle(options: { title?: string; }): Promise<boolean>;
    getSize(): Promise<string | null>;
    setSize(options: { top?: number; left?: number; width?: number; height?: number; }): Promise<boolean>;
    getState(): Promise<string>;
    setState(options: { state?: string; }): Promise<boolean>;
    getBorder(): Promise<string>;
    setBorder(options: { border?: string; }): Promise<boolean>;
    getRoundedCorners(): Promise<string>;
    setRoundedCorners(options: { corners?: string; }): Promise<boolean>;
  };
  variables: {
    setVar(name?: string, value?: string): Promise<unknown>;
    getVar(name?: string): Promise<string | null>;
    getAllVars(): Promise<unknown[]>;
    saveVariables(fileName?: string): Promise<boolean>;
    loadVariables(fileName?: string): Promise<boolean>;
    clearVariables(variableNames?: string): Promise<boolean>;
  };
  registry: {
    readValue(options: { rootKey?: string; keyPath?: string; valueName?: string; }): Promise<string | boolean>;
    writeValue(options: { rootKey?: string; keyPath?: string; valueName?: string; value?: string; valueType?: string; }): Promise<string | boolean>;
    deleteValue(options: { rootKey?: string; keyPath?: string; valueName?: string; }): Promise<string | boolean>;
    keyExists(options: { rootKey?: string; keyPath?: string; }): Promise<string | boolean>;
    valueExists(options: { rootKey?: string; keyPath?: string; valueName?: string; }): Promise<string | boolean>;
    deleteKey(options: { rootKey?: string; keyPath?: string; }): Promise<string | boolean>;
  };
  appMenu: {
    createMenu(options: { items?: unknown; }): Promise<unknown>;
    updateMenu(options: { items?: unknown[]; }): Promise<string | boolean>;
  };
  trayMenu: {
    createMenu(options: { items?: unknown; }): Promise<unknown>;
    updateMenu(options: { items?: unknown[]; }): Promise<string | boolean>;
  };
  app: {
    close(): Promise<true>;
    getCmdArgs(): Promise<string[]>;
    showAbout(): Promise<boolean>;
    windowMaximize(): Promise<boolean>;
    windowMinimize(): Promise<boolean>;
    windowRestore(): Promise<boolean>;
    enterFullScreen(): Promise<boolean>;
    exitFullScreen(): Promise<boolean>;
    isFullScreen(): Promise<boolean>;
  };
  browser: {
    navigate(url?: unknown): Promise<boolean>;
    back(): Promise<boolean>;
    forward(): Promise<boolean>;
    home(): Promise<boolean>;
    reload(): Promise<boolean>;
    reloadNoCache(): Promise<boolean>;
    getCurrentUrl(): Promise<string>;
    getPageTitle(): Promise<string>;
    canGoBack(): Promise<boolean>;
    canGoForward(): Promise<boolean>;
    stop(): Promise<boolean>;
    getUserAgent(): Promise<string | null>;
    setUserAgent(userAgent?: unknown): Promise<boolean>;
    getZoom(): Promise<string | null>;
    setZoom(zoomFactor?: unknown): Promise<boolean>;
  };
  events: {
    onNotificationClick: ((...args: unknown[]) => void) | null;
    onAppMenuItemClick: ((...args: unknown[]) => void) | null;
    onTrayMenuItemClick: ((...args: unknown[]) => void) | null;
    onCloseQuery: ((...args: unknown[]) => void) | null;
  };
  styles: {
    getStyle(): Promise<string>;
    setStyle(styleName?: unknown): Promise<string>;
    listStyles(): Promise<unknown[]>;
    loadStyleFromFile(filePath?: unknown): Promise<boolean>;
  };
}

interface Window {
  web: TessaloomWeb;
}
