// The sheet's one review: a mod's switch awaiting confirmation, or a plan with its consents.
import { ReviewDialog } from "../foundation/dialogs";
import type { InstalledMod, ModPlan } from "./modPlans";
import { ModPlanReview, reviewTitle } from "./ModPlanReview";
import { ModToggleReview } from "./ModToggleReview";

export interface ModReviewDialogProps {
  plan: ModPlan | null;
  toggleTarget: InstalledMod | null;
  shared: boolean;
  gameRunning: boolean;
  accepted: boolean;
  onAccepted: (accepted: boolean) => void;
  sharedAccepted: boolean;
  onSharedAccepted: (accepted: boolean) => void;
  jobActive: boolean;
  applying: boolean;
  error: string;
  onCancel: () => void;
  onConfirmToggle: () => void;
  onApply: () => void;
}

export function ModReviewDialog(props: ModReviewDialogProps) {
  const { plan, toggleTarget, sharedAccepted, onSharedAccepted, jobActive, applying, error, onCancel } = props;
  return (
    <ReviewDialog title={toggleTarget ? "모드 상태 변경 확인" : reviewTitle(plan!)} onClose={onCancel} busy={applying}>
      {toggleTarget ? (
        <ModToggleReview
          mod={toggleTarget}
          shared={props.shared}
          sharedAccepted={sharedAccepted}
          onSharedAccepted={onSharedAccepted}
          error={error}
          applying={applying}
          jobActive={jobActive}
          onCancel={onCancel}
          onConfirm={props.onConfirmToggle}
        />
      ) : (
        <ModPlanReview
          plan={plan!}
          gameRunning={props.gameRunning}
          accepted={props.accepted}
          sharedAccepted={sharedAccepted}
          onAccepted={props.onAccepted}
          onSharedAccepted={onSharedAccepted}
          jobActive={jobActive}
          applying={applying}
          error={error}
          onApply={props.onApply}
          onCancel={onCancel}
        />
      )}
    </ReviewDialog>
  );
}
